#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace robo::sim {

struct MarketOptions
{
    // The walk's seed; the broker's own seed is the natural choice.
    std::uint64_t seed = 1;
    // Live candles, quotes and due settlements go out on this beat. Tests that only need
    // settlements call TradingMarket::advance() and may switch the beat off.
    std::chrono::milliseconds tick { 1000 };
    bool auto_tick = true;
};

// What meets a query of the broker's books in place of its answer.
enum class BooksFault {
    none,
    close, // the connection is dropped, the query unanswered
    error, // an answer with a failure status and no books
    empty, // the books as if no option had ever been opened
};

// Misbehaviours of the market a test can switch on at any time, from any thread.
class MarketSwitches
{
public:
    // Every order is refused with this broker text.
    void refuse_orders(std::optional<std::string> message);
    std::optional<std::string> refusal() const;

    // Settlements decided by the test instead of the walk: "win", "loose" or "equal".
    void force_outcome(std::optional<std::string> outcome);
    std::optional<std::string> forced_outcome() const;

    // Binary and turbo orders are answered with the "exp" this makes of the expiry
    // they asked for (and are executed at the asked one); none: the asked one.
    using ExpiryAnswer = std::function<nlohmann::json(std::int64_t asked)>;
    void answer_expiry(ExpiryAnswer answer);
    nlohmann::json answered_expiry(std::int64_t asked) const;

    std::atomic<bool> never_settle { false };
    // Digital positions close with a reason that is neither "expired" nor "default".
    std::atomic<bool> unknown_close_reason { false };
    // The next N market requests drop the connection instead of answering.
    std::atomic<int> drop_next_requests { 0 };
    // The next `books_faults` queries of the books (the option history, the digital
    // positions and their history) are met with `books_fault`.
    std::atomic<BooksFault> books_fault { BooksFault::none };
    std::atomic<int> books_faults { 0 };
    // The option history and the position lists tell only an option's id, "win",
    // "win_amount", "amount", "active_id", "direction" and "exp" (seconds), and what
    // a position's result is read from: no open time, no "expired", no instrument name.
    std::atomic<bool> bare_history { false };

private:
    mutable std::mutex m_mutex;
    std::optional<std::string> m_refusal;
    std::optional<std::string> m_outcome;
    ExpiryAnswer m_expiryAnswer;
};

} // namespace robo::sim
