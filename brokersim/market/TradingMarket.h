#pragma once

#include "brokersim/SimTypes.h"
#include "brokersim/market/MarketOptions.h"
#include "brokersim/market/MarketOrders.h"
#include "brokersim/market/PriceWalk.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace robo::sim {

class SimBroker;
class SimConnection;

// The trading side of the simulated broker: prices, candles, digital quotes, binary and
// digital orders against the account balances, settled at expiry by the price walk.
// Installed over the broker's plain channel answers; its own thread sends the live
// streams and the settlements.
class TradingMarket : public std::enable_shared_from_this<TradingMarket>
{
public:
    TradingMarket(SimBroker& broker, MarketOptions options);
    ~TradingMarket();
    TradingMarket(const TradingMarket&) = delete;
    TradingMarket& operator=(const TradingMarket&) = delete;

    MarketSwitches& switches() { return m_switches; }
    const PriceWalk& walk() const { return m_walk; }

    // Moves the broker clock forward (what "timeSync" reports, too) and runs one beat:
    // orders now due settle before this returns.
    void advance(std::chrono::seconds by);
    // One beat at the present broker time.
    void tick();
    std::int64_t now_seconds() const;

    std::size_t open_orders() const;
    std::optional<DigitalOrder> digital_order(std::int64_t orderId) const;
    // The market's own record of a run, to hold the robot's counters and tables against:
    // the settled binary and turbo options (oldest first) and every digital order.
    std::vector<SettledBinary> settled_options() const;
    std::vector<DigitalOrder> digital_orders() const;

private:
    friend std::shared_ptr<TradingMarket> install_market(SimBroker&, const MarketOptions&);
    void install();
    void start();

    struct Outgoing
    {
        std::uint64_t connection;
        nlohmann::json frame;
        // When that connection is gone, the account's open connections get the frame: a
        // client that reconnected still hears how its orders ended.
        std::string account = {};
    };

    // A switched-on fault met the request `key` instead of its handler.
    bool fault_instead_of_answer(SimConnection& conn, const std::string& key, const nlohmann::json& frame);
    bool books_fault_instead_of_answer(SimConnection& conn, const std::string& key, const nlohmann::json& frame);
    // Books an option opened by the order `conn` is handling in the broker's ledger.
    void book_opened(const SimConnection& conn, OpenedOption option);
    bool settlement_withheld(std::int64_t id) const;
    // Whether the order `conn` is handling meets another device's twin
    // (Scenario::foreign_twin_of_order), and how long before it that one opened.
    std::optional<std::chrono::milliseconds> foreign_twin(const SimConnection& conn) const;

    void on_open_option(SimConnection& conn, const nlohmann::json& frame);
    void on_place_digital(SimConnection& conn, const nlohmann::json& frame);
    void on_close_digital(SimConnection& conn, const nlohmann::json& frame);
    void on_get_digital_position(SimConnection& conn, const nlohmann::json& frame);
    void on_get_digital_positions(SimConnection& conn, const nlohmann::json& frame);
    void on_get_balances(SimConnection& conn, const nlohmann::json& frame);
    void on_betinfo(SimConnection& conn, const nlohmann::json& frame);
    void install_margin_desk();
    void on_get_options(SimConnection& conn, const nlohmann::json& frame);
    void on_game_getoptions(SimConnection& conn, const nlohmann::json& frame);
    // The account's settled options, newest first, at most `limit`.
    nlohmann::json closed_options(const std::string& email, std::size_t limit) const;
    nlohmann::json open_options(const std::string& email) const;
    // The account's digital positions as the position queries list them: the open ones, or
    // the closed ones newest first after skipping `offset`, at most `limit`.
    nlohmann::json digital_positions(const std::string& email, bool open, std::size_t offset, std::size_t limit) const;
    void on_get_candles(SimConnection& conn, const nlohmann::json& frame);
    void on_get_strike_list(SimConnection& conn, const nlohmann::json& frame);
    void on_technical_indicators(SimConnection& conn, const nlohmann::json& frame);
    void on_subscribe(SimConnection& conn, const nlohmann::json& frame);
    void on_unsubscribe(SimConnection& conn, const nlohmann::json& frame);

    // Takes `amount` from a balance of the connection's account; the refusal text otherwise.
    std::optional<std::string> debit(const std::string& email, std::int64_t balanceId, double amount);
    void credit(const std::string& email, std::int64_t balanceId, double amount);
    static double in_cents(double amount);

    std::vector<Outgoing> settle_due(std::int64_t now);
    std::vector<Outgoing> stream_frames(std::int64_t now) const;
    nlohmann::json quotes_msg(
        std::int64_t activeId, const std::string& asset, std::int64_t period, std::int64_t now) const;
    nlohmann::json live_candle(std::int64_t activeId, std::int64_t size, std::int64_t now) const;
    std::optional<std::pair<std::int64_t, std::string>> asset_by_id(std::int64_t activeId) const;
    std::optional<std::int64_t> asset_id(const std::string& name) const;
    int payout_of(std::int64_t activeId, const std::string& kind) const;
    bool asset_open(std::int64_t activeId) const;

    void send(const std::vector<Outgoing>& messages);
    void run();

    SimBroker& m_broker;
    MarketOptions m_options;
    PriceWalk m_walk;
    MarketSwitches m_switches;

    mutable std::mutex m_mutex;
    std::map<std::int64_t, BinaryOption> m_binary; // open options by id
    std::map<std::int64_t, DigitalOrder> m_digital; // every digital order by order id
    std::vector<SettledBinary> m_settled; // settled options, oldest first
    std::map<std::int64_t, MarginOrder> m_margin; // margin orders by order id
    std::map<std::int64_t, std::int64_t> m_positionToOrder;
    std::int64_t m_nextOptionId = 7000001;
    std::int64_t m_nextOrderId = 5000001;
    std::int64_t m_nextPositionId = 9000001;

    std::mutex m_ledgerMutex; // a debit or credit reads and writes a balance in one step
    std::mutex m_beatMutex; // one beat at a time: the thread's and advance()'s
    std::mutex m_wakeMutex; // the thread's wake-ups and stop
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_thread;
};

// Puts a market behind `broker`'s order, candle and quote channels and returns it; the
// market stops when the returned object goes (before the broker does).
std::shared_ptr<TradingMarket> install_market(SimBroker& broker, const MarketOptions& options);

} // namespace robo::sim
