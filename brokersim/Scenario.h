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
    StatusOverrides http_status_override;
    NameSet silent_names;
    NameSet malformed_names;
    ClockFaults clock;
};

} // namespace robo::sim
