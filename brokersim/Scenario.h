#pragma once

#include "brokersim/ClockFaults.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace robo::sim {

// A set of names that tests change from their own thread while io threads read it.
class NameSet
{
public:
    void insert(const std::string& name);
    void erase(const std::string& name);
    void clear();
    bool contains(const std::string& name) const;

private:
    mutable std::mutex m_mutex;
    std::set<std::string> m_names;
};

// Path -> HTTP status that replaces the route's own answer.
class StatusOverrides
{
public:
    void set(const std::string& path, int status);
    void erase(const std::string& path);
    void clear();
    std::optional<int> find(const std::string& path) const;

private:
    mutable std::mutex m_mutex;
    std::map<std::string, int> m_status;
};

// Misbehaviours a test can switch on at any time, from any thread.
//
// silent_names and malformed_names match both the dispatch key of an incoming frame
// (its name, or "sendMessage/<request name>" for envelopes, see SimBroker) and the name
// of an outgoing frame: a silent incoming key is not handled, a silent outgoing frame is
// not sent, and a malformed outgoing frame goes out as text that is not JSON.
struct Scenario
{
    std::atomic<bool> refuse_ssid { false }; // every "ssid" answered with msg false
    std::atomic<bool> withhold_timesync { false }; // no "timeSync" frames while set
    std::atomic<bool> close_before_open { false }; // upgrade request read, socket closed unanswered
    std::atomic<bool> close_after_open { false }; // upgrade accepted, then a normal close at once
    std::atomic<int> drop_after_frames { 0 }; // a connection's Nth frame drops its TCP link unanswered; 0 = never
    std::atomic<std::chrono::milliseconds> answer_delay { std::chrono::milliseconds {
        0 } }; // every answer (WS and HTTP)
    // The broker's clock ahead of the process clock by this much (behind when negative):
    // everything the broker stamps or times by it, "timeSync", the open times in its books,
    // expiries and settlements alike.
    std::atomic<std::int64_t> clock_skew_ms { 0 };
    // Every query of the broker's books (is_books_key) is answered this much later, from
    // the books as they stand then, if its connection is still there; the connection's
    // other answers do not wait for it. On the process clock.
    std::atomic<std::chrono::milliseconds> books_answer_delay { std::chrono::milliseconds { 0 } };

    // Faults of orders. Orders are the binary/turbo "binary-options.open-option" and digital
    // "digital-options.place-digital-option" frames, numbered from 1 over the broker's whole
    // life, across connections and restarts; 0 switches a fault off. Spans are on the
    // process clock.
    //
    // The Nth order is executed (opened, charged, settled at expiry), then its connection's
    // TCP link is closed before anything more, its answer included, is sent.
    std::atomic<int> drop_after_order { 0 };
    // Every order is executed on arrival and its answer sent this much later, if the
    // connection is still there; the connection's other answers do not wait for it.
    std::atomic<std::chrono::milliseconds> order_answer_delay { std::chrono::milliseconds { 0 } };
    // The first N orders are executed on arrival, but no answer is ever sent for them; the
    // connection stays up and answers everything else.
    std::atomic<int> withhold_answers_of_first_orders { 0 };
    // After the broker drops connections itself (drop_after_order, drop_connections()), new
    // WebSocket connections are refused this long; HTTPS requests are still answered.
    std::atomic<std::chrono::milliseconds> refuse_reconnects { std::chrono::milliseconds { 0 } };
    // The Nth order settles in the books, but no settlement push is sent for it; the
    // position and history queries report it settled.
    std::atomic<int> withhold_settlement_of_order { 0 };
    // Faults of a connection's first frames, each for the next N connections or answers
    // (counted down as taken; 0 = none).
    //
    // An "ssid" that opens the account is answered, then its connection closed (a normal
    // close, once the answer is written), before any "timeSync" after it.
    std::atomic<int> close_after_session { 0 };
    // A "get-balances" request is answered with one frame of 4 MiB and 1 KiB instead.
    std::atomic<int> oversize_balance_answers { 0 };
    // An "ssid" that opens the account is answered, then followed by a frame of 5 MiB.
    std::atomic<int> oversize_after_session { 0 };
    // The next WebSocket connection opened sends no "timeSync" for this long from its
    // open; taken by that connection (back to 0). On the process clock.
    std::atomic<std::chrono::milliseconds> timesync_gap_next_connection { std::chrono::milliseconds { 0 } };

    // The Nth order meets another device's option of the same account: the same asset,
    // direction, stake and expiry, opened foreign_twin_before earlier on the broker's clock.
    // The books list it beside the order's, it settles at that expiry the other way (a loss
    // where the order wins), and its settlement goes to the account's connections. It is
    // not among the options the broker's orders opened (SimBroker::opened_options).
    std::atomic<int> foreign_twin_of_order { 0 };
    std::atomic<std::chrono::milliseconds> foreign_twin_before { std::chrono::milliseconds { 3000 } };
    StatusOverrides http_status_override;
    NameSet silent_names;
    NameSet malformed_names;
    ClockFaults clock;
};

// Takes one of a countdown switch above: true when one was left.
inline bool take_countdown(std::atomic<int>& count)
{
    int left = count.load();
    while (left > 0 && !count.compare_exchange_weak(left, left - 1)) { }
    return left > 0;
}

} // namespace robo::sim
