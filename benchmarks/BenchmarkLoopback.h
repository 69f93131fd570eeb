#pragma once

// What the broker benchmarks share: the simulated broker in a temporary folder
// with the client's server list, its market, a connected trading facade, and a
// bare WebSocket echo that gives the transport's own round trip.
#include "brokerapi/Json.h"
#include "brokerapi/WssConnection.h"
#include "brokerapi/facade/BrokerFacade.h"
#include "brokersim/SimBroker.h"
#include "brokersim/market/TradingMarket.h"
#include "util/WakeSignal.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include <unistd.h>

namespace robo::bench {

// The pause the robot's result reading hands to check_win_v4; `buy` the robot's
// session calls with its default.
inline constexpr double kRobotResultPause = 0.5;

// The client finds the broker through "Servidores.ini" in its working folder.
inline void write_server_list(const std::filesystem::path& dir, const std::string& host)
{
    std::ofstream(dir / "Servidores.ini")
        << "[SERVIDORES]\ncorretora=" << host << "\nautenticacao=" << host << "\neventos=" << host << "\n";
}

// Every frame named "echo" goes back as it came.
inline void add_echo_handler(sim::SimBroker& sim)
{
    sim.add_ws_handler(
        "echo", [](sim::SimConnection& conn, const nlohmann::json& frame) { conn.send_text(frame.dump()); });
}

// The simulated broker and its market (ticking by hand, every option won) with
// one facade connected to it. The folder, named `folder` and the process id, is
// the working folder while this lives.
struct FacadeLoopback
{
    std::filesystem::path dir;
    std::unique_ptr<sim::SimBroker> sim;
    std::shared_ptr<sim::TradingMarket> market;
    std::unique_ptr<BrokerFacade> facade;

    // `clockEvery`: how often the broker sends its clock; by default as often as
    // the broker the robot trades with.
    FacadeLoopback(const std::string& folder, const std::string& email, const std::string& password,
        std::optional<std::chrono::milliseconds> clockEvery = std::nullopt)
    {
        dir = std::filesystem::temp_directory_path() / (folder + "-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
        sim::SimOptions options;
        options.dir = dir;
        if (clockEvery) {
            options.timesync_interval = *clockEvery;
        }
        sim = std::make_unique<sim::SimBroker>(options);
        sim->add_account(email, password);
        sim->start();
        add_echo_handler(*sim);
        write_server_list(dir, sim->host());
        sim::MarketOptions marketOptions;
        marketOptions.auto_tick = false;
        market = sim::install_market(*sim, marketOptions);
        market->switches().force_outcome("win");
        facade = std::make_unique<BrokerFacade>(email, password);
        facade->connect();
    }
    ~FacadeLoopback()
    {
        facade.reset();
        market.reset();
        sim->stop();
        std::filesystem::current_path(std::filesystem::temp_directory_path());
        std::filesystem::remove_all(dir);
    }
    FacadeLoopback(const FacadeLoopback&) = delete;
    FacadeLoopback& operator=(const FacadeLoopback&) = delete;

    // Orders are priced on the client's view of the broker clock: waits, on the
    // frames the client files as the robot's waits do, until that view has caught
    // up with the market's last jump. False when it did not within the bound.
    bool await_clock() const
    {
        return WakeSignal::arrivals().wait_for(
            [this] { return facade->get_server_timestamp() >= static_cast<double>(market->now_seconds() - 1); },
            std::chrono::seconds(10), std::chrono::seconds(1));
    }
};

// A bare WebSocket connection to the broker's echo handler: nothing is filed in
// the reply slots, the reader is woken by the frame itself, so a round trip is
// the transport's own plus one wake-up, like a client's wait for its answer.
class EchoClient
{
public:
    explicit EchoClient(const sim::SimBroker& sim)
    {
        brokerapi::WssCallbacks callbacks;
        callbacks.on_open = [this] { mark([this] { m_opened = true; }); };
        callbacks.on_message = [this](const std::string& text) {
            const auto frame = brokerapi::Json::parse(text, nullptr, false);
            if (frame.is_object() && frame.value("name", "") == "echo") {
                mark([&] { m_echoed = frame["request_id"].get<std::int64_t>(); });
            }
        };
        m_connection = std::make_unique<brokerapi::WssConnection>(
            "wss://" + sim.host() + "/echo/websocket", callbacks, sim.ca_file());
        m_connection->start();
        std::unique_lock lock(m_mutex);
        if (!m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_opened; })) {
            throw std::runtime_error("echo connection not opened");
        }
    }
    ~EchoClient() { m_connection->close(); }
    EchoClient(const EchoClient&) = delete;
    EchoClient& operator=(const EchoClient&) = delete;

    // Sends one frame and waits until its echo is back.
    void round_trip()
    {
        const std::int64_t rid = ++m_sent;
        m_connection->send_text(R"({"name": "echo", "msg": {}, "request_id": )" + std::to_string(rid) + "}");
        std::unique_lock lock(m_mutex);
        if (!m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_echoed == rid; })) {
            throw std::runtime_error("echo not answered");
        }
    }

private:
    template <typename Change> void mark(Change&& change)
    {
        {
            const std::lock_guard lock(m_mutex);
            change();
        }
        m_changed.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::int64_t m_echoed = 0; // under m_mutex
    bool m_opened = false; // under m_mutex
    std::int64_t m_sent = 0;
    std::unique_ptr<brokerapi::WssConnection> m_connection;
};

} // namespace robo::bench
