#include "brokersim/ListRoutes.h"
#include "brokersim/SimBroker.h"
#include "brokersim/channels/ChannelHandlers.h"
#include "brokersim/market/TradingMarket.h"

#include "util/Numbers.h"

#include <csignal>
#include <iostream>
#include <map>
#include <optional>
#include <string>

namespace {

constexpr const char* kUsage =
    "usage: broker-sim --dir DIR [--port N] [--email E --password P] [--seed S]\n";

std::optional<std::map<std::string, std::string>> parse_arguments(int argc, char** argv)
{
    std::map<std::string, std::string> args;
    for (int i = 1; i < argc; i += 2) {
        const std::string name = argv[i];
        if (i + 1 >= argc || (name != "--dir" && name != "--port" && name != "--email" && name != "--password"
                              && name != "--seed"))
            return std::nullopt;
        args[name] = argv[i + 1];
    }
    if (args.count("--dir") == 0 || args.count("--email") != args.count("--password"))
        return std::nullopt;
    return args;
}

} // namespace

int main(int argc, char** argv)
{
    const auto args = parse_arguments(argc, argv);
    if (!args) {
        std::cerr << kUsage;
        return 2;
    }
    robo::sim::SimOptions options;
    options.dir = args->at("--dir");
    if (const auto it = args->find("--port"); it != args->end()) {
        const auto port = robo::parse_whole(it->second);
        if (!port || *port < 0 || *port > 65535) {
            std::cerr << "broker-sim: bad port\n" << kUsage;
            return 2;
        }
        options.port = static_cast<std::uint16_t>(*port);
    }
    if (const auto it = args->find("--seed"); it != args->end()) {
        const auto seed = robo::parse_whole(it->second);
        if (!seed || *seed < 0) {
            std::cerr << "broker-sim: bad seed\n" << kUsage;
            return 2;
        }
        options.seed = static_cast<std::uint64_t>(*seed);
    }

    // Blocked before any thread starts, so only sigwait below ever sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        robo::sim::SimBroker broker(options);
        if (args->count("--email") != 0)
            broker.add_account(args->at("--email"), args->at("--password"));
        broker.start();
        // Plain answers for every request first; the market then takes over its own.
        robo::sim::register_channel_handlers(broker);
        robo::sim::MarketOptions market;
        market.seed = options.seed;
        auto running = robo::sim::install_market(broker, market);
        robo::sim::register_list_routes(broker, options.dir / "listas");
        std::cout << "ready https://127.0.0.1:" << broker.port() << std::endl;
        int received = 0;
        sigwait(&stopSignals, &received);
        running.reset();
        broker.stop();
    } catch (const std::exception& e) {
        std::cerr << "broker-sim: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
