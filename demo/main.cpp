// The demo driver: prepares a working folder for a run against the simulated
// broker and, without a display, runs the robot's window offscreen through a
// whole demo list. It is not part of the robot's executable.
#include "brokersim/ScaledClock.h"
#include "demo/DemoArguments.h"
#include "demo/DemoFolder.h"
#include "demo/HeadlessRun.h"

#include "util/NoCoreDumps.h"
#include "util/Numbers.h"

#include <fstream>
#include <iostream>
#include <memory>

namespace {

using robo::demo::DemoLayout;

constexpr const char* kUsage
    = "usage: robo-demo prepare --dir DIR --host HOST:PORT --ca CACERT --email E\n"
      "                 [--layout standard|mt4] [--signals N] [--list-dir DIR]\n"
      "                 [--time-scale K [--time-origin EPOCH_MS]]\n"
      "  writes Servidores.ini, cacert.pem, Config.ini and lista.txt into DIR, with N signals\n"
      "  (default 3) due in the next minutes of the clock the simulated broker keeps, leaving a\n"
      "  person 90 s to log in and press Iniciar; with --list-dir, files the list in the\n"
      "  simulated list server's folder too\n"
      "usage: robo-demo run (the options of prepare) --password-file F\n"
      "  prepares DIR, opens the robot's window there offscreen, logs in with the e-mail and\n"
      "  the first line of F, presses Iniciar, prints the log view's lines, and once every\n"
      "  signal settled presses Parar and prints a summary (exit 0; 1 when the run failed)\n";

const std::set<std::string> kFolderOptions { "--dir", "--host", "--ca", "--email", "--layout", "--signals",
    "--time-scale", "--time-origin", "--list-dir" };
const std::set<std::string> kFolderRequired { "--dir", "--host", "--ca", "--email" };

std::string value_or(const std::map<std::string, std::string>& args, const std::string& name, std::string fallback)
{
    const auto it = args.find(name);
    return it == args.end() ? std::move(fallback) : it->second;
}

// Installs the shared scaled clock when asked; false (after saying why) on bad options.
bool install_clock(
    const std::map<std::string, std::string>& args, std::unique_ptr<robo::ScopedClockOverride>& installed)
{
    const auto scale = args.find("--time-scale");
    if (scale == args.end()) {
        return args.count("--time-origin") == 0;
    }
    const auto origin = args.find("--time-origin");
    auto parsed = robo::sim::scaled_clock_from_options(
        scale->second, origin == args.end() ? std::nullopt : std::optional<std::string>(origin->second));
    if (!parsed.clock) {
        std::cerr << "robo-demo: " << parsed.error << '\n';
        return false;
    }
    installed = std::make_unique<robo::ScopedClockOverride>(std::move(parsed.clock));
    return true;
}

// `at_screen`: the time a person has to press Iniciar (none for the driver, which presses at once).
std::optional<robo::demo::DemoFolderPlan> folder_plan(
    const std::map<std::string, std::string>& args, std::chrono::seconds at_screen)
{
    robo::demo::DemoFolderPlan plan;
    plan.dir = args.at("--dir");
    plan.broker_host = args.at("--host");
    plan.ca_file = args.at("--ca");
    plan.email = args.at("--email");
    if (const auto it = args.find("--list-dir"); it != args.end()) {
        plan.list_server_dir = it->second;
    }
    const std::string layout = value_or(args, "--layout", "standard");
    if (layout != "standard" && layout != "mt4") {
        return std::nullopt;
    }
    plan.layout = layout == "mt4" ? DemoLayout::Mt4 : DemoLayout::Standard;
    const auto count = robo::parse_whole(value_or(args, "--signals", "3"));
    if (!count || *count < 1 || *count > 20) {
        return std::nullopt;
    }
    plan.signal_list = robo::demo::demo_signals(robo::local_now(), static_cast<int>(*count), at_screen);
    return plan;
}

struct Prepared
{
    std::optional<robo::demo::DemoFolderPlan> plan;
    int status = 0; // the exit status when there is no plan: 2 bad options, 1 a file not written
};

// The plan written to disk and its signals listed; no plan (after saying why) otherwise.
Prepared prepared(const std::map<std::string, std::string>& args, std::chrono::seconds at_screen)
{
    const auto plan = folder_plan(args, at_screen);
    if (!plan) {
        std::cerr << kUsage;
        return { std::nullopt, 2 };
    }
    const auto written = robo::demo::prepare_demo_folder(*plan);
    if (!written.ok) {
        std::cerr << "robo-demo: " << written.error << '\n';
        return { std::nullopt, 1 };
    }
    for (const auto& s : plan->signal_list) {
        std::cout << "sinal " << robo::format_datetime(s.when, "%H:%M") << " " << s.par << " " << s.direcao << " "
                  << s.expiracao << " min\n";
    }
    std::cout.flush();
    return { plan, 0 };
}

std::optional<std::string> first_line(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line) || line.empty()) {
        return std::nullopt;
    }
    return line;
}

int run(int& argc, char** argv, const std::map<std::string, std::string>& args)
{
    const auto password = first_line(args.count("--password-file") ? args.at("--password-file") : "");
    if (!password) {
        std::cerr << "robo-demo: run needs --password-file with the password on its first line\n" << kUsage;
        return 2;
    }
    const Prepared ready = prepared(args, std::chrono::seconds(0));
    if (!ready.plan) {
        return ready.status;
    }
    const auto& plan = ready.plan;
    std::error_code error;
    std::filesystem::current_path(plan->dir, error);
    if (error) {
        std::cerr << "robo-demo: " << plan->dir.string() << ": " << error.message() << '\n';
        return 1;
    }
    robo::demo::run_headless(argc, argv, *plan, *password);
}

} // namespace

int main(int argc, char** argv)
{
    // The demo runs the robot's window, with its password and session id in memory.
    robo::forbid_core_dumps();
    const std::string command = argc > 1 ? argv[1] : "";
    auto known = kFolderOptions;
    if (command == "run") {
        known.insert("--password-file");
    }
    const auto args = robo::demo::parse_pairs(argc, argv, 2, known, kFolderRequired);
    if ((command != "prepare" && command != "run") || !args) {
        std::cerr << kUsage;
        return 2;
    }
    std::unique_ptr<robo::ScopedClockOverride> clock;
    if (!install_clock(*args, clock)) {
        return 2;
    }
    if (command == "run") {
        // Qt is handed only the program name: the options are the driver's own.
        int qtArgc = 1;
        return run(qtArgc, argv, *args);
    }
    // A folder prepared alone is for a person who opens the window and types the password.
    return prepared(*args, robo::demo::kPersonAtScreen).status;
}
