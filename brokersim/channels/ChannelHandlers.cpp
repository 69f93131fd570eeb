/*
 * Supplies the simulated broker's stock answers to websocket requests and subscriptions. Two
 * tables pair a dispatch key with an Answer, and register_channel_handlers binds each to the
 * broker, adding the alert and live-deal handlers by key. Requests are mostly answered through
 * canned or fixed, which return the caller's request id; subscriptions are recorded on the
 * connection and get one first frame. Apart from the id counter nothing is remembered here between
 * requests, so orders and positions are made up from the request itself. A lookup that throws on a
 * malformed frame is caught in WsSession::invoke, and the client gets no answer.
 */
#include "brokersim/channels/ChannelHandlers.h"

#include "brokersim/SimBroker.h"

#include <atomic>
#include <utility>
#include <vector>

namespace robo::sim {

namespace {

using json = nlohmann::json;
using Answer = std::function<void(SimBroker&, SimConnection&, const json& frame)>;

// Returns a reference into the frame, or to a shared null when the id is absent, so the result
// must not outlive the frame.
const json& request_id(const json& frame)
{
    static const json none;
    const auto it = frame.find("request_id");
    return it == frame.end() ? none : *it;
}

// A frame without "msg" throws, but a "msg" that is no object or has no "body" yields a shared
// empty object, so callers can fall back on their defaults. The reference is otherwise into the
// frame and lives as long as it does.
const json& body(const json& frame)
{
    static const json empty = json::object();
    const json& msg = frame.at("msg");
    return msg.is_object() && msg.contains("body") ? msg["body"] : empty;
}

// One counter serves every broker and connection in the process, and is atomic because sessions
// may handle frames on different threads. The first id given out is 1001.
std::int64_t next_id()
{
    static std::atomic<std::int64_t> id { 1000 };
    return ++id;
}

// Accepts any JSON value as the object, null included, so lookups can be nested without checks
// between them. The const operator[] must not be used on a missing key, which is why contains
// comes first.
json value_or_null(const json& object, const char* key)
{
    return object.is_object() && object.contains(key) ? object[key] : json();
}

// An answer that only echoes the request under `name`.
Answer canned(const char* name, std::function<json(SimBroker&, SimConnection&, const json&)> msg)
{
    // Keeps the name as a bare pointer, so callers must pass a string literal or something else
    // that lives as long as the handler. The message is built anew for each request.
    return [name, msg = std::move(msg)](SimBroker& broker, SimConnection& conn, const json& frame) {
        SimBroker::reply(conn, name, msg(broker, conn, frame), request_id(frame));
    };
}

// The payload is built once at registration and copied for each answer, so anything that has to
// differ between requests, such as a new id, belongs in canned instead.
Answer fixed(const char* name, json msg)
{
    return canned(name, [msg = std::move(msg)](SimBroker&, SimConnection&, const json&) { return msg; });
}

// A connection with no account email, or with one the broker does not know, gets an empty array
// rather than an error.
json balances_of(SimBroker& broker, SimConnection& conn)
{
    json list = json::array();
    if (const auto email = conn.account_email())
        if (const auto account = broker.accounts().find(*email))
            for (const SimBalance& b : account->balances)
                list.push_back(
                    { { "id", b.id }, { "type", b.type }, { "amount", b.amount }, { "currency", b.currency } });
    return list;
}

// Takes now in seconds and rounds it down to the start of its candle: with size 60 and now 1000,
// "from" is 960. "at" is the same moment in nanoseconds. The size must not be zero, since it is
// the divisor; prices are constants.
json candle(const json& active_id, std::int64_t size, std::int64_t now)
{
    return { { "active_id", active_id }, { "size", size }, { "from", now - now % size }, { "open", 1.1 },
        { "close", 1.2 }, { "min", 1.0 }, { "max", 1.3 }, { "volume", 0 }, { "at", now * 1000000000 }, { "ask", 1.21 },
        { "bid", 1.19 } };
}

std::int64_t now_seconds(SimBroker& broker)
{
    return broker.server_time_ms() / 1000;
}

// Remembers the subscription, then sends the stream's first frame.
Answer stream(std::function<std::pair<const char*, json>(SimBroker&, const json& msg)> first_frame)
{
    // A "msg" that is no object is dropped before anything is recorded, and a missing one throws.
    return [first_frame = std::move(first_frame)](SimBroker& broker, SimConnection& conn, const json& frame) {
        const json& msg = frame.at("msg");
        if (!msg.is_object())
            return;
        // Recorded before the first frame is built, so a subscription whose filters cannot be read
        // stays on the connection although no frame follows.
        conn.add_subscription(msg);
        const auto [name, payload] = first_frame(broker, msg);
        json out = SimBroker::make_frame(name, payload);
        if (std::string(name) == "position-changed")
            out["microserviceName"] = "portfolio";
        conn.send_frame(out);
    };
}

// Every level of the path must exist, or at() throws and the subscriber gets no first frame.
// Returns a copy.
json filter(const json& msg, const char* key)
{
    return msg.at("params").at("routingFilters").at(key);
}

// The part of a key after "sendMessage/" is the operation inside the message. Heartbeat and
// setActives have empty handlers, so those frames are accepted and nothing is sent back.
std::vector<std::pair<std::string, Answer>> request_answers()
{
    return {
        { "heartbeat", [](SimBroker&, SimConnection&, const json&) {} },
        { "setActives", [](SimBroker&, SimConnection&, const json&) {} },
        { "sendMessage/get-balances",
            canned("balances", [](SimBroker& b, SimConnection& c, const json&) { return balances_of(b, c); }) },
        { "sendMessage/binary-options.open-option",
            canned("option",
                [](SimBroker&, SimConnection&, const json& f) {
                    // The expiry is the one requested, or null if the body has none.
                    return json { { "id", next_id() }, { "value", 1.2 }, { "exp", value_or_null(body(f), "expired") } };
                }) },
        // The flat order message has no operation name of its own.
        { "sendMessage",
            canned("buyComplete",
                [](SimBroker&, SimConnection&, const json&) {
                    return json { { "isSuccessful", true }, { "result", { { "id", next_id() } } } };
                }) },
        { "api_game_betinfo",
            canned("api_game_betinfo_result",
                [](SimBroker&, SimConnection&, const json& f) {
                    json data = json::object();
                    // The values are the option ids and the keys are ignored, except for
                    // "currency", which is no option. A message of {"0": 7, "currency": "USD"}
                    // gives data with the single key "7". An id sent twice ends up as one entry,
                    // and each option is reported as won.
                    for (const auto& [key, id] : f.at("msg").items())
                        if (key != "currency")
                            data[id.dump()] = { { "win", "win" }, { "profit", 1.8 }, { "deposit", 1 } };
                    return json { { "isSuccessful", true }, { "result", { { "data", data } } } };
                }) },
        { "api_game_getoptions", fixed("api_game_getoptions_result", { { "options", json::array() } }) },
        { "sendMessage/get-options", fixed("options", { { "options", json::array() } }) },
        { "sendMessage/digital-options.place-digital-option",
            canned("digital-option-placed",
                [](SimBroker&, SimConnection&, const json&) {
                    return json { { "id", next_id() } };
                }) },
        { "sendMessage/digital-options.close-position",
            [](SimBroker&, SimConnection& c, const json& f) {
                // One request gets two frames here, "result" and then "position-closed", both with
                // its request id. canned sends a single frame, so this entry is written out.
                SimBroker::reply(c, "result", { { "success", true } }, request_id(f));
                SimBroker::reply(
                    c, "position-closed", { { "position_id", value_or_null(body(f), "position_id") } }, request_id(f));
            } },
        { "sendMessage/digital-options.close-position-batch", fixed("position-closed", { { "status", "closed" } }) },
        { "sendMessage/get-strike-list", fixed("strike-list", { { "strike", json::array() } }) },
        { "sendMessage/sell-options", fixed("sold-options", { { "sold", true } }) },
        { "sendMessage/get-positions", fixed("positions", { { "positions", json::array() }, { "total", 0 } }) },
        { "sendMessage/digital-options.get-positions",
            fixed("positions", { { "positions", json::array() }, { "total", 0 } }) },
        { "sendMessage/trading-fx-option.get-positions",
            fixed("positions", { { "positions", json::array() }, { "total", 0 } }) },
        { "sendMessage/get-position",
            canned("position",
                [](SimBroker&, SimConnection&, const json& f) {
                    // No position is looked up: the requested id comes back as it was sent, or
                    // null if it was missing.
                    return json { { "position", { { "id", value_or_null(body(f), "position_id") } } } };
                }) },
        { "sendMessage/digital-options.get-position",
            canned("position",
                [](SimBroker&, SimConnection&, const json& f) {
                    return json { { "position", { { "id", value_or_null(body(f), "position_id") } } } };
                }) },
        { "sendMessage/get-position-history", fixed("position-history", { { "positions", json::array() } }) },
        { "sendMessage/portfolio.get-history-positions",
            fixed("history-positions", { { "positions", json::array() } }) },
        { "sendMessage/place-order-temp",
            canned("order-placed-temp",
                [](SimBroker&, SimConnection&, const json&) {
                    return json { { "id", next_id() } };
                }) },
        { "sendMessage/cancel-order", fixed("order-canceled", { { "status", 2000 } }) },
        { "sendMessage/close-position", fixed("position-closed", { { "status", "closed" } }) },
        { "sendMessage/change-tpsl", fixed("tpsl-changed", { { "status", 2000 } }) },
        { "sendMessage/change-auto-margin-call", fixed("auto-margin-call-changed", { { "status", 2000 } }) },
        { "sendMessage/get-order",
            canned("order",
                [](SimBroker&, SimConnection&, const json& f) {
                    // Whatever id is asked for is reported as filled, since no order is kept to
                    // look up.
                    return json { { "id", value_or_null(body(f), "order_id") }, { "status", "filled" } };
                }) },
        { "sendMessage/get-deferred-orders", fixed("deferred-orders", { { "deferred_orders", json::array() } }) },
        { "sendMessage/get-available-leverages", fixed("available-leverages", { { "leverages", json::array() } }) },
        { "sendMessage/get-overnight-fee", fixed("overnight-fee", { { "fee", 0 } }) },
        { "sendMessage/get-candles",
            canned("candles",
                [](SimBroker& b, SimConnection&, const json& f) {
                    const json& request = body(f);
                    // The three defaults make an empty body ask for one 60-second candle that ends
                    // at the current server time.
                    const std::int64_t size = request.value("size", 60);
                    const std::int64_t count = request.value("count", 1);
                    const std::int64_t to = request.value("to", now_seconds(b));
                    json list = json::array();
                    // Runs from the oldest candle to the newest. With count 3, size 60 and to 1000
                    // the moments are 880, 940 and 1000, so the candles start at 840, 900 and 960.
                    // The size test keeps zero away from the modulo in candle; a size or count of
                    // zero or less gives an empty list.
                    for (std::int64_t i = count - 1; i >= 0 && size > 0; --i)
                        list.push_back(candle(value_or_null(request, "active_id"), size, to - i * size));
                    return json { { "candles", list } };
                }) },
        { "sendMessage/get-instruments", fixed("instruments", { { "instruments", json::array() } }) },
        { "sendMessage/get-financial-information",
            canned("financial-information",
                [](SimBroker&, SimConnection&, const json& f) {
                    // If the body has no "variables", the inner lookup gives null and so does the
                    // outer one, so the answer keeps its shape with a null id.
                    return json { { "data",
                        { { "active",
                            { { "id", value_or_null(value_or_null(body(f), "variables"), "activeId") } } } } } };
                }) },
        { "sendMessage/request-leaderboard-deals-client",
            fixed("leaderboard-deals-client", { { "result", json::object() } }) },
        { "sendMessage/trading-signals.get-technical-indicators",
            fixed("technical-indicators",
                { { "indicators",
                    json::array({ { { "name", "Moving Averages" }, { "candle_size", 60 }, { "action", "buy" },
                        { "value", 1.1 }, { "group", "MOVING AVERAGES" } } }) } }) },
        { "sendMessage/get-user-profile-client", fixed("user-profile-client", { { "user_id", 0 } }) },
        { "sendMessage/request-leaderboard-userinfo-deals-client",
            fixed("leaderboard-userinfo-deals-client", { { "result", json::object() } }) },
        { "sendMessage/get-users-availability", fixed("users-availability", { { "statuses", json::array() } }) },
    };
}

// Serves creating, updating and deleting alike. An alert id in the body is echoed; without one, or
// with a null one, a new id is drawn, as for an alert being created.
void alert_answer(SimBroker&, SimConnection& conn, const json& frame)
{
    json out = SimBroker::make_frame(
        "alert", { { "id", value_or_null(body(frame), "id").is_null() ? json(next_id()) : body(frame)["id"] } });
    // The frame is put together by hand because "status" sits beside "msg" at the top level, where
    // canned offers no way to add a field.
    out["request_id"] = request_id(frame);
    out["status"] = 2000;
    conn.send_frame(out);
}

// Each entry builds its first frame from the routing filters of the subscription, so the client
// sees the values it subscribed with.
std::vector<std::pair<std::string, Answer>> stream_answers()
{
    return {
        { "subscribeMessage/candle-generated", stream([](SimBroker& b, const json& m) {
             // The size is read as a number but active_id as a string of digits, so "76" becomes
             // 76 in the candle. An active_id sent as a JSON number throws, and no first frame
             // goes out.
             const std::int64_t size = filter(m, "size").get<std::int64_t>();
             return std::pair("candle-generated",
                 candle(std::stoll(filter(m, "active_id").get<std::string>()), size, now_seconds(b)));
         }) },
        { "subscribeMessage/candles-generated", stream([](SimBroker& b, const json& m) {
             const std::int64_t active = std::stoll(filter(m, "active_id").get<std::string>());
             // The clock is read once, so both candles and the outer "at" describe the same
             // moment. The candles are keyed by their size in seconds: at 1000 the one under "1"
             // starts at 1000 and the one under "60" at 960.
             const std::int64_t now = now_seconds(b);
             return std::pair("candles-generated",
                 json { { "active_id", active }, { "at", now }, { "ask", 1.21 }, { "bid", 1.19 }, { "value", 1.2 },
                     { "candles", { { "1", candle(active, 1, now) }, { "60", candle(active, 60, now) } } } });
         }) },
        { "subscribeMessage/instrument-quotes-generated", stream([](SimBroker& b, const json& m) {
             const json active = filter(m, "active");
             const json period = filter(m, "expiration_period");
             // The asset and period are returned unchanged, whatever their JSON type, and the
             // expiration is set 300 seconds after the server's current time.
             return std::pair("instrument-quotes-generated",
                 json { { "active", active },
                     { "expiration", { { "period", period }, { "timestamp", now_seconds(b) + 300 } } },
                     { "quotes",
                         json::array(
                             { { { "price", { { "ask", 55.5556 } } }, { "symbols", json::array({ "SYM" }) } } }) } });
         }) },
        { "subscribeMessage/top-assets-updated", stream([](SimBroker&, const json& m) {
             return std::pair("top-assets-updated",
                 json { { "instrument_type", filter(m, "instrument_type") }, { "data", json::array() } });
         }) },
        { "subscribeMessage/commission-changed", stream([](SimBroker&, const json& m) {
             return std::pair("commission-changed",
                 json { { "instrument_type", filter(m, "instrument_type") }, { "active_id", 1 },
                     { "commission", { { "value", 2 } } } });
         }) },
        { "subscribeMessage/traders-mood-changed", stream([](SimBroker&, const json& m) {
             return std::pair("traders-mood-changed", json { { "asset_id", filter(m, "asset_id") }, { "value", 0.5 } });
         }) },
    };
}

// The frame's name is taken from the message, which lets one function serve several feeds; stream
// instead gets its name from the table entry.
void live_deal_stream(SimBroker&, SimConnection& conn, const json& frame)
{
    const json& msg = frame.at("msg");
    // Tested before the subscription is recorded, so a message without a usable name leaves no
    // trace on the connection.
    if (!msg.is_object() || !msg.contains("name") || !msg["name"].is_string())
        return;
    conn.add_subscription(msg);
    const std::string name = msg["name"];
    conn.send_frame(SimBroker::make_frame(
        name, { { "instrument_active_id", 1 }, { "instrument_type", "turbo-option" }, { "amount", 10 } }));
}

} // namespace

void register_channel_handlers(SimBroker& broker)
{
    // The answer parameter is generic because both Answer objects and plain functions are passed.
    // Each handler keeps its own copy of the answer but only a reference to the broker, which must
    // therefore stay alive and in place while handlers can run.
    const auto add = [&broker](const std::string& key, auto answer) {
        broker.add_ws_handler(key, [&broker, answer](SimConnection& c, const json& f) { answer(broker, c, f); });
    };
    for (const auto& entry : request_answers())
        add(entry.first, entry.second);
    for (const char* key : { "sendMessage/create-alert", "sendMessage/update-alert", "sendMessage/delete-alert" })
        add(key, alert_answer);
    for (const auto& entry : stream_answers())
        add(entry.first, entry.second);
    // These names must match what clients put in the message, as the key is the feed name behind
    // "subscribeMessage/".
    for (const char* feed : { "live-deal-binary-option-placed", "live-deal-digital-option", "live-deal" })
        add(std::string("subscribeMessage/") + feed, live_deal_stream);
}

} // namespace robo::sim
