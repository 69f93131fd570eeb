/*
 * Holds prepared frame texts and sends them right after a chosen kind of frame has been handled.
 * send_after queues texts under a key, and frame_handled, called with a connection and a key,
 * takes the matching entry off the queue and sends its texts there. A mutex guards that queue. The
 * remaining builders compose frame texts from their arguments alone and do not touch it.
 */
#include "brokersim/HostileFrames.h"

#include "brokersim/SimConnection.h"

#include <algorithm>

namespace robo::sim {

void HostileFrames::send_after(const std::string& key, std::vector<std::string> texts)
{
    std::lock_guard lock(m_mutex);
    m_armed.push_back({ key, std::move(texts) });
}

// An entry fires once, for whichever connection reaches its key first. Two entries under one key
// are spent on two calls, in the order they were armed.
void HostileFrames::frame_handled(SimConnection& conn, const std::string& key)
{
    // The texts are moved out under the lock and sent after it is released, so send_text never
    // runs with m_mutex held.
    std::vector<std::string> texts;
    {
        std::lock_guard lock(m_mutex);
        const auto it = std::find_if(m_armed.begin(), m_armed.end(), [&](const Armed& a) { return a.key == key; });
        if (it == m_armed.end())
            return;
        texts = std::move(it->texts);
        m_armed.erase(it);
    }
    for (std::string& text : texts)
        conn.send_text(std::move(text));
}

std::size_t HostileFrames::armed() const
{
    std::lock_guard lock(m_mutex);
    return m_armed.size();
}

const char* HostileFrames::name_of(Unknown kind)
{
    switch (kind) {
    case Unknown::Option:
        return "option";
    case Unknown::SocketOptionClosed:
        return "socket-option-closed";
    case Unknown::PositionChanged:
        return "position-changed";
    case Unknown::Positions:
        return "positions";
    case Unknown::OptionClosed:
        return "option-closed";
    case Unknown::DigitalPlacedRefused:
        return "digital-option-placed";
    }
    // Reached only by a value outside the cases above. Without a default case, a compiler can warn
    // when a new enumerator is not handled.
    return "";
}

// The three outcome fields are json, not numbers or texts, so a caller can put a value of any type
// in them, such as null or a text for sum.
std::string HostileFrames::settlement(
    std::int64_t id, const nlohmann::json& win, const nlohmann::json& sum, const nlohmann::json& win_amount)
{
    const nlohmann::json frame { { "name", "socket-option-closed" },
        { "msg", { { "id", id }, { "win", win }, { "sum", sum }, { "win_amount", win_amount } } } };
    return frame.dump();
}

// Places the id where each kind of frame carries it. For 42, position-changed gets the id "p42"
// and order_ids [42], while the refused digital order names it only as the request_id "42".
std::string HostileFrames::unknown_answer(Unknown kind, std::int64_t id)
{
    const std::string n = std::to_string(id);
    switch (kind) {
    case Unknown::Option:
        return R"({"name":"option","request_id":")" + n + R"(","msg":{"id":)" + n
            + R"(,"value":1.08512,"exp":1767614460,"created":1767614400,"type":"turbo","active_id":1,"price":10.0,"direction":"call"},"status":0})";
    case Unknown::SocketOptionClosed:
        return R"({"name":"socket-option-closed","msg":{"id":)" + n
            + R"(,"win":"win","sum":10.0,"win_amount":18.7,"value":1.08512,"exp_value":1.08601,"active_id":1,"type_name":"turbo","direction":"call"}})";
    case Unknown::PositionChanged:
        return R"({"name":"position-changed","microserviceName":"portfolio","msg":{"source":"digital-options","id":"p)"
            + n + R"(","status":"open","invest":10.0,"raw_event":{"order_ids":[)" + n
            + R"(],"instrument_underlying":"EURUSD","instrument_strike":1.08512}}})";
    case Unknown::Positions:
        return R"({"name":"positions","request_id":")" + n + R"(","msg":{"total":1,"limit":30,"positions":[{"id":"p)"
            + n + R"(","status":"closed","pnl_realized":8.7}]}})";
    case Unknown::OptionClosed:
        return R"({"name":"option-closed","microserviceName":"binary-options","msg":{"option_id":)" + n
            + R"(,"result":"win","profit_amount":18.7,"amount":10.0,"active_id":1,"expiration_time":1767614460}})";
    case Unknown::DigitalPlacedRefused:
        return R"({"name":"digital-option-placed","request_id":")" + n
            + R"(","msg":{"message":"the order was not placed","code":"rejected"}})";
    }
    return "";
}

// Depth 3 gives "msg":[[[]]]. Depth must be at least 1 for msg to have a value, and name is
// inserted without JSON escaping. The text is built by hand, so no nested json value is needed,
// however deep it goes.
std::string HostileFrames::nested_frame(const std::string& name, std::size_t depth)
{
    return R"({"name":")" + name + R"(","msg":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
}

} // namespace robo::sim
