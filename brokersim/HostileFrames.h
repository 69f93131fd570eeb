#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace robo::sim {

class SimConnection;

// What a broken or hostile broker sends: any text as a frame, at a moment the
// test chooses, and answers under ids nobody asked for.
class HostileFrames
{
public:
    // Once the next frame with dispatch key `key` (see SimBroker) has been
    // handled (with no scenario answer_delay), `texts` go out on its connection
    // as they are, in order. Armed moments fire once each, in the order they
    // were armed.
    void send_after(const std::string& key, std::vector<std::string> texts);
    // Sends the texts armed for `key`, if any: the WebSocket session's hook.
    void frame_handled(SimConnection& conn, const std::string& key);
    std::size_t armed() const;

    // The kinds of answer a broker can send under an id nobody asked for.
    enum class Unknown {
        Option, // "option" answer to a binary order, by request id
        SocketOptionClosed, // settlement of a binary option, by option id
        PositionChanged, // change of a digital position, by order id
        Positions, // answer to a position query, by request id
        OptionClosed, // close of a binary option, by option id
        DigitalPlacedRefused // "digital-option-placed" without an id, by request id
    };
    static constexpr Unknown kAllUnknown[] = { Unknown::Option, Unknown::SocketOptionClosed, Unknown::PositionChanged,
        Unknown::Positions, Unknown::OptionClosed, Unknown::DigitalPlacedRefused };
    static const char* name_of(Unknown kind);
    // One answer of `kind` under `id`, shaped like the broker's real one.
    static std::string unknown_answer(Unknown kind, std::int64_t id);
    // A settlement of the broker's own making for the option `id`, pushed as the real
    // one is ("socket-option-closed"): any word and numbers, as JSON values, so that
    // text such as "nan" can stand where a number should.
    static std::string settlement(
        std::int64_t id, const nlohmann::json& win, const nlohmann::json& sum, const nlohmann::json& win_amount);
    // A frame named `name` whose "msg" nests `depth` lists inside one another.
    static std::string nested_frame(const std::string& name, std::size_t depth);

private:
    struct Armed
    {
        std::string key;
        std::vector<std::string> texts;
    };
    mutable std::mutex m_mutex;
    std::vector<Armed> m_armed;
};

} // namespace robo::sim
