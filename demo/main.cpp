// The demo driver: prepares a working folder for a run against the simulated
// broker. It is not part of the robot's executable.
#include "brokersim/ScaledClock.h"
#include "demo/DemoArguments.h"
#include "demo/DemoFolder.h"

#include "util/Numbers.h"

#include <iostream>
#include <memory>

namespace {

using robo::demo::DemoLayout;

constexpr const char* kUsage =
    "usage: robo-demo prepare --dir DIR --host HOST:PORT --ca CACERT --email E\n"
    "                 [--layout standard|mt4] [--signals N] [--list-dir DIR]\n"
    "                 [--time-scale K [--time-origin EPOCH_MS]]\n"
    "  writes Servidores.ini, cacert.pem, Config.ini and lista.txt into DIR, with N signals\n"
    "  (default 3) due in the next minutes of the clock the simulated broker keeps; with\n"
    "  --list-dir, files the list in the simulated list server's folder too\n";

const std::set<std::string> kFolderOptions{"--dir",     "--host",    "--ca",         "--email",
                                           "--layout",  "--signals", "--time-scale", "--time-origin", "--list-dir"};
const std::set<std::string> kFolderRequired{"--dir", "--host", "--ca", "--email"};

std::string value_or(const std::map<std::string, std::string>& args, const std::string& name, std::string fallback)
{
    const auto it = args.find(name);
    return it == args.end() ? std::move(fallback) : it->second;
}

// Installs the shared scaled clock when asked; false (after saying why) on bad options.
bool install_clock(const std::map<std::string, std::string>& args, std::unique_ptr<robo::ScopedClockOverride>& installed)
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

std::optional<robo::demo::DemoFolderPlan> folder_plan(const std::map<std::string, std::string>& args)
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
    plan.signals = robo::demo::demo_signals(robo::local_now(), static_cast<int>(*count));
    return plan;
}

int prepare(const std::map<std::string, std::string>& args)
{
    const auto plan = folder_plan(args);
    if (!plan) {
        std::cerr << kUsage;
        return 2;
    }
    const auto written = robo::demo::prepare_demo_folder(*plan);
    if (!written.ok) {
        std::cerr << "robo-demo: " << written.error << '\n';
        return 1;
    }
    for (const auto& s : plan->signals) {
        std::cout << "sinal " << robo::format_datetime(s.when, "%H:%M") << " " << s.par << " " << s.direcao << " "
                  << s.expiracao << " min\n";
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    const auto args = robo::demo::parse_pairs(argc, argv, 2, kFolderOptions, kFolderRequired);
    if (command != "prepare" || !args) {
        std::cerr << kUsage;
        return 2;
    }
    std::unique_ptr<robo::ScopedClockOverride> clock;
    if (!install_clock(*args, clock)) {
        return 2;
    }
    return prepare(*args);
}
