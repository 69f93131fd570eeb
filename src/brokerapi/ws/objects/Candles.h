#pragma once

#include "brokerapi/Json.h"
#include "brokerapi/ws/objects/Base.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace robo::brokerapi {

// One candle as a five-value sequence: time, open, close, high, low.
class Candle
{
public:
    explicit Candle(Json candle_data)
        : m_data(std::move(candle_data))
    {
    }

    // Each read raises std::out_of_range when the sequence lacks the position.
    const Json& candle_time() const { return element(0); }
    const Json& candle_open() const { return element(1); }
    const Json& candle_close() const { return element(2); }
    const Json& candle_high() const { return element(3); }
    const Json& candle_low() const { return element(4); }

    // "green" when it closed above its open, "red" below, nullopt when equal
    // (1 and 1.0 are equal). Values that are not numbers raise std::invalid_argument.
    std::optional<std::string> candle_type() const;

private:
    const Json& element(std::size_t position) const;

    Json m_data;
};

// Candle-history answers by the text of their request id. A null entry is a
// requester's pending mark; an answer replaces it with the candle list.
class Candles final : public objects::Base
{
public:
    Candles();

    void mark_pending(const std::string& request_id);
    void store(const std::string& request_id, Json candles);
    // Stores only over a requester's mark: an answer nobody asked for is
    // dropped (false).
    bool store_awaited(const std::string& request_id, Json candles);
    // nullopt when no entry exists; Json null while the entry is pending.
    std::optional<Json> get(const std::string& request_id) const;

    std::map<std::string, Json> candles_data() const;
    void set_candles_data(std::map<std::string, Json> data);

private:
    mutable std::mutex m_mutex;
    std::map<std::string, Json> m_data;
};

} // namespace robo::brokerapi
