/*
 * Turns the command line into broker options, runs the simulated broker until SIGINT or SIGTERM
 * arrives, and ends with exit code 0 after a normal stop, 1 when an exception ends the run and 2
 * for bad arguments. The options are parsed and checked before the broker is built. Values flow
 * from the map made by parse_arguments into SimOptions, MarketOptions and the fault settings. The
 * scaled clock has to be in place before the broker and the market exist, and it outlives them
 * because main declares its holder first.
 */
#include "brokersim/FaultOptions.h"
#include "brokersim/ListRoutes.h"
#include "brokersim/ScaledClock.h"
#include "brokersim/SimBroker.h"
#include "brokersim/channels/ChannelHandlers.h"
#include "brokersim/market/TradingMarket.h"

#include "util/Numbers.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace {

constexpr const char* kUsage
    = "usage: broker-sim --dir DIR [--port N] [--email E (--password P | --password-file F)] [--seed S]\n"
      "                  [--time-scale K [--time-origin EPOCH_MS]]\n";
constexpr const char* kUsageNotes
    = "  --password-file  the password is the first line of F (keeps it off the process list)\n"
      "  --time-scale     the broker clock runs K times faster than real time from EPOCH_MS\n"
      "                   (default: now); a robot given the same two values shares the clock\n";

void print_usage()
{
    std::cerr << kUsage << robo::sim::fault_usage_options() << kUsageNotes << robo::sim::fault_usage_help();
}

bool known_option(const std::string& name)
{
    static const char* const names[]
        = { "--dir", "--port", "--email", "--password", "--seed", "--password-file", "--time-scale", "--time-origin" };
    return std::any_of(std::begin(names), std::end(names), [&](const char* n) { return name == n; })
        || robo::sim::is_fault_option(name);
}

// Reads the arguments strictly as pairs of name and value, so a trailing name without a value or
// an unknown name rejects the whole line. A repeated option keeps its last value.
std::optional<std::map<std::string, std::string>> parse_arguments(int argc, char** argv)
{
    std::map<std::string, std::string> args;
    for (int i = 1; i < argc; i += 2) {
        const std::string name = argv[i];
        if (i + 1 >= argc || !known_option(name))
            return std::nullopt;
        args[name] = argv[i + 1];
    }
    // An account needs both halves, so the two counts must be equal. Neither option gives 0 and 0
    // and passes; --email alone gives 1 against 0 and fails; both password forms together give 2
    // and fail. main relies on this when it looks up --email.
    const std::size_t passwords = args.count("--password") + args.count("--password-file");
    if (args.count("--dir") == 0 || passwords > 1 || args.count("--email") != passwords
        || (args.count("--time-origin") != 0 && args.count("--time-scale") == 0))
        return std::nullopt;
    return args;
}

// The first line of the file, without its line end; nothing when it cannot be read or is empty.
std::optional<std::string> read_password_file(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line))
        return std::nullopt;
    // getline strips only the newline, so a file with CRLF line ends would leave a carriage return
    // in the password. A line of just that character counts as empty.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (line.empty())
        return std::nullopt;
    return line;
}

// Installs the scaled clock the options ask for and speeds the broker's own beats up to
// match, so that time syncs and settlements keep coming once per simulated second.
std::optional<std::string> apply_time_scale(const std::map<std::string, std::string>& args,
    robo::sim::SimOptions& options, robo::sim::MarketOptions& market,
    std::unique_ptr<robo::ScopedClockOverride>& installed)
{
    // A returned text is an error; nullopt stands both for success and for no scaling asked, in
    // which case the options stay untouched.
    const auto it = args.find("--time-scale");
    if (it == args.end())
        return std::nullopt;
    const auto origin = args.find("--time-origin");
    auto parsed = robo::sim::scaled_clock_from_options(
        it->second, origin == args.end() ? std::nullopt : std::optional<std::string>(origin->second));
    if (!parsed.clock)
        return parsed.error;
    // Read here because the clock is moved away below. With a scale of 50 an interval of 1000 ms
    // becomes 20 ms; with 500 it would be 2 ms and is raised to the floor of 10 ms.
    const auto scale = static_cast<int>(parsed.clock->scale());
    const auto beat
        = [&](std::chrono::milliseconds real) { return std::max(std::chrono::milliseconds(10), real / scale); };
    options.timesync_interval = beat(options.timesync_interval);
    market.tick = beat(market.tick);
    installed = std::make_unique<robo::ScopedClockOverride>(std::move(parsed.clock));
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv)
{
    const auto args = parse_arguments(argc, argv);
    if (!args) {
        print_usage();
        return 2;
    }
    robo::sim::SimOptions options;
    options.dir = args->at("--dir");
    if (const auto it = args->find("--port"); it != args->end()) {
        const auto port = robo::parse_whole(it->second);
        // Checked before the narrowing cast, which would wrap 65536 to port 0.
        if (!port || *port < 0 || *port > 65535) {
            std::cerr << "broker-sim: bad port\n";
            print_usage();
            return 2;
        }
        options.port = static_cast<std::uint16_t>(*port);
    }
    if (const auto it = args->find("--seed"); it != args->end()) {
        const auto seed = robo::parse_whole(it->second);
        if (!seed || *seed < 0) {
            std::cerr << "broker-sim: bad seed\n";
            print_usage();
            return 2;
        }
        options.seed = static_cast<std::uint64_t>(*seed);
    }

    std::optional<std::string> password;
    if (const auto it = args->find("--password"); it != args->end())
        password = it->second;
    if (const auto it = args->find("--password-file"); it != args->end()) {
        password = read_password_file(it->second);
        if (!password) {
            std::cerr << "broker-sim: cannot read a password from " << it->second << '\n';
            return 2;
        }
    }
    robo::sim::MarketOptions market;
    market.seed = options.seed;
    std::unique_ptr<robo::ScopedClockOverride> scaledClock;
    // Has to run before SimBroker is built, since it shortens intervals in the options handed over
    // there.
    if (const auto error = apply_time_scale(*args, options, market, scaledClock)) {
        std::cerr << "broker-sim: " << *error << '\n';
        print_usage();
        return 2;
    }
    const auto faults = robo::sim::parse_fault_options(*args);
    if (!faults.error.empty()) {
        std::cerr << "broker-sim: " << faults.error << '\n';
        print_usage();
        return 2;
    }

    // Blocked before any thread starts, so only sigwait below ever sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        robo::sim::SimBroker broker(options);
        if (password)
            broker.add_account(args->at("--email"), *password);
        broker.start();
        // Plain answers for every request first; the market then takes over its own.
        robo::sim::register_channel_handlers(broker);
        auto installedMarket = robo::sim::install_market(broker, market);
        robo::sim::register_list_routes(broker, options.dir / "listas");
        robo::sim::RunningFaults running;
        robo::sim::apply_fault_options(faults, broker, running);
        // Printed only once handlers, routes and faults are in place. endl flushes, so a process
        // reading the output through a pipe sees the line at once.
        std::cout << "ready https://127.0.0.1:" << broker.port() << std::endl;
        int received = 0;
        sigwait(&stopSignals, &received);
        // Torn down in reverse order of setup: the restart first, then the market, and last the
        // broker both were given.
        running.restart.reset();
        installedMarket.reset();
        broker.stop();
    } catch (const std::exception& e) {
        std::cerr << "broker-sim: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
