/*
 * Registers the websocket handlers for margin orders, their positions and the history. A frame
 * passes the fault check first; then its handler typically looks up an entry of m_margin under
 * m_mutex, reads or changes it, and answers with the request id of the frame. An order and its
 * position share one MarginOrder: closing only clears position_open, so the entry stays and turns
 * up in the history. Two of the queries also cover digital positions, and a few operations give
 * fixed replies.
 */
#include "brokersim/market/TradingMarket.h"

#include "brokersim/SimBroker.h"
#include "brokersim/market/MarketJson.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <set>
#include <sstream>

namespace robo::sim {

using nlohmann::json;

namespace {

// Hands out a reference into the frame, or to a shared empty object when msg or body is missing or
// not an object, so callers can read with defaults and need no checks. The result must not be used
// after the frame is gone.
const json& body_of(const json& frame)
{
    static const json empty = json::object();
    const json& msg = frame.contains("msg") ? frame["msg"] : empty;
    return msg.is_object() && msg.contains("body") && msg["body"].is_object() ? msg["body"] : empty;
}

// A missing key and an unreadable value both give nullopt; 12 as a number and "12" as text both
// give 12.
std::optional<std::int64_t> id_in(const json& body, const char* key)
{
    return whole(body.value(key, json()));
}

// The margin services answer with a top-level status: 2000 is success.
void answer(SimConnection& conn, const json& frame, const char* name, int status, json msg)
{
    conn.send_frame(json {
        { "name", name }, { "request_id", request_id_of(frame) }, { "status", status }, { "msg", std::move(msg) } });
}

// The instrument types a history request asks for ("instrument_types": a list whose texts
// may each name several, comma-separated); no list asks for every type.
std::function<bool(const std::string&)> history_types(const json& body)
{
    const json types = body.value("instrument_types", json());
    if (!types.is_array()) {
        return [](const std::string&) { return true; };
    }
    // A list of "a,b" and 5 names a and b; the 5 is skipped. An empty list leaves the set empty
    // and matches no type, unlike a missing list.
    std::set<std::string> named;
    for (const auto& entry : types) {
        if (!entry.is_string()) {
            continue;
        }
        std::stringstream parts(entry.get<std::string>());
        for (std::string part; std::getline(parts, part, ',');) {
            named.insert(part);
        }
    }
    return [named](const std::string& type) { return named.count(type) != 0; };
}

// Rejected and pending orders hold a position id internally too, but the client is told null until
// the order is filled.
json order_msg(const MarginOrder& order)
{
    json msg { { "id", order.order_id }, { "status", order.status }, { "instrument_type", order.instrument_type } };
    if (order.status == "rejected") {
        msg["reject_status"] = order.reject_status;
        msg["position_id"] = nullptr;
    } else if (order.status == "pending_new") {
        msg["position_id"] = nullptr;
    } else {
        msg["position_id"] = order.position_id;
    }
    return msg;
}

} // namespace

void TradingMarket::install_margin_desk()
{
    // The handlers given to the broker hold only a weak pointer, so they do not keep the market
    // alive; one called after the market is gone sends nothing. weak_from_this needs a shared_ptr
    // to own the market already, so this cannot run from its constructor.
    std::weak_ptr<TradingMarket> weak = weak_from_this();
    using Handler = std::function<void(TradingMarket&, SimConnection&, const json&)>;
    auto route = [this, weak](const std::string& operation, Handler handler) {
        const std::string key = "sendMessage/" + operation;
        m_broker.add_ws_handler(key, [weak, handler, key](SimConnection& conn, const json& frame) {
            if (auto self = weak.lock()) {
                if (!self->fault_instead_of_answer(conn, key, frame)) {
                    handler(*self, conn, frame);
                }
            }
        });
    };
    // Finds an order by a body key holding an order id, or by a position id.
    auto find = [](TradingMarket& m, const json& body, const char* key, bool byPosition) -> MarginOrder* {
        // Callers must hold m_mutex for as long as they use the returned pointer, since it points
        // into m_margin.
        const auto id = id_in(body, key);
        if (!id) {
            return nullptr;
        }
        for (auto& [orderId, order] : m.m_margin) {
            // By position only filled orders match, since unfilled ones carry a position id too. A
            // closed position is still found, so callers check position_open where it matters.
            if (byPosition ? order.position_id == *id && order.status == "filled" : orderId == *id) {
                return &order;
            }
        }
        return nullptr;
    };

    route("place-order-temp", [](TradingMarket& m, SimConnection& conn, const json& frame) {
        MarginOrder order;
        order.instrument_type = body_of(frame).value("instrument_type", "");
        // Limit orders wait for their price, which this market never reaches.
        const bool limit = body_of(frame).value("type", "") == "limit";
        const auto refusal = m.m_switches.refusal();
        std::lock_guard lock(m.m_mutex);
        order.order_id = m.m_nextOrderId++;
        order.position_id = m.m_nextPositionId++;
        // Refusal wins over the order type: a refused limit order is rejected, not pending.
        order.status = refusal ? "rejected" : limit ? "pending_new" : "filled";
        order.reject_status = refusal.value_or("");
        order.position_open = !refusal && !limit;
        m.m_margin[order.order_id] = order;
        // The status is 2000 even for a refused order; the client learns of the refusal by asking
        // get-order for this id.
        answer(conn, frame, "order-placed-temp", 2000, json { { "id", order.order_id } });
    });
    route("get-order", [find](TradingMarket& m, SimConnection& conn, const json& frame) {
        std::lock_guard lock(m.m_mutex);
        if (const MarginOrder* order = find(m, body_of(frame), "order_id", false)) {
            answer(conn, frame, "order", 2000, order_msg(*order));
        } else {
            answer(conn, frame, "order", 4004, json { { "message", "Order not found" } });
        }
    });
    route("get-position", [find](TradingMarket& m, SimConnection& conn, const json& frame) {
        {
            // The inner block releases the lock before the digital query is called, which
            // therefore runs without this handler holding m_mutex.
            std::lock_guard lock(m.m_mutex);
            if (const MarginOrder* order = find(m, body_of(frame), "position_id", true)) {
                answer(conn, frame, "position", 2000,
                    json { { "position",
                        { { "id", order->position_id }, { "status", order->position_open ? "open" : "closed" },
                            { "pnl_realized_enrolled", 0 } } } });
                return;
            }
        }
        // Digital positions are positions too; their own query answers for them.
        m.on_get_digital_position(conn, frame);
    });
    route("close-position", [find](TradingMarket& m, SimConnection& conn, const json& frame) {
        std::lock_guard lock(m.m_mutex);
        MarginOrder* order = find(m, body_of(frame), "position_id", true);
        // A second close of the same position finds position_open false and gets 4004.
        if (order != nullptr && order->position_open) {
            order->position_open = false;
            answer(conn, frame, "position-closed", 2000,
                json { { "position_id", order->position_id }, { "status", "closed" } });
        } else {
            answer(conn, frame, "position-closed", 4004, json { { "message", "Position not found" } });
        }
    });
    route("cancel-order", [find](TradingMarket& m, SimConnection& conn, const json& frame) {
        std::lock_guard lock(m.m_mutex);
        MarginOrder* order = find(m, body_of(frame), "order_id", false);
        // A filled order has become a position: only a pending one can be cancelled.
        answer(conn, frame, "order-canceled", order != nullptr && order->status == "pending_new" ? 2000 : 4000,
            json { { "order_id", body_of(frame).value("order_id", json()) } });
    });
    route("change-tpsl", [find](TradingMarket& m, SimConnection& conn, const json& frame) {
        std::lock_guard lock(m.m_mutex);
        const json& body = body_of(frame);
        // Either a position id or an order id will do. The new values are only echoed, not stored
        // in the order.
        const bool known = find(m, body, "position_id", true) != nullptr || find(m, body, "order_id", false) != nullptr;
        answer(conn, frame, "tpsl-changed", known ? 2000 : 4004,
            known ? json { { "stop_lose_value", body.value("stop_lose_value", json()) },
                { "take_profit_value", body.value("take_profit_value", json()) } }
                  : json { { "message", "Position not found" } });
    });
    route("change-auto-margin-call", [find](TradingMarket& m, SimConnection& conn, const json& frame) {
        std::lock_guard lock(m.m_mutex);
        const json& body = body_of(frame);
        MarginOrder* order = find(m, body, "position_id", true);
        if (order == nullptr) {
            // The position id goes first; the order id is the fallback and also reaches orders
            // that are not filled.
            order = find(m, body, "order_id", false);
        }
        if (order != nullptr) {
            order->auto_margin_call = body.value("auto_margin_call", false);
        }
        answer(conn, frame, "auto-margin-call-changed", order != nullptr ? 2000 : 4004,
            json { { "auto_margin_call", body.value("auto_margin_call", json()) } });
    });
    route("get-positions", [](TradingMarket& m, SimConnection& conn, const json& frame) {
        // Without an instrument_type the text is empty and matches only orders placed without one.
        const std::string type = body_of(frame).value("instrument_type", "");
        json positions = json::array();
        std::lock_guard lock(m.m_mutex);
        for (const auto& [id, order] : m.m_margin) {
            if (order.position_open && order.instrument_type == type) {
                positions.push_back(json { { "id", order.position_id }, { "order_ids", { id } } });
            }
        }
        answer(conn, frame, "positions", 2000, json { { "positions", positions }, { "total", positions.size() } });
    });
    // Takes m_mutex itself, so the two handlers using it call it without the lock.
    auto closedPositions = [](TradingMarket& m, const std::function<bool(const std::string&)>& wanted) {
        json positions = json::array();
        std::lock_guard lock(m.m_mutex);
        for (const auto& [id, order] : m.m_margin) {
            // Rejected and pending orders have position_open false as well; the status test keeps
            // them out of the history.
            if (!order.position_open && order.status == "filled" && wanted(order.instrument_type)) {
                positions.push_back(json { { "id", order.position_id }, { "instrument_type", order.instrument_type } });
            }
        }
        return positions;
    };
    route("get-position-history", [closedPositions](TradingMarket& m, SimConnection& conn, const json& frame) {
        answer(conn, frame, "position-history", 2000,
            json { { "positions", closedPositions(m, [](const std::string&) { return true; }) } });
    });
    route(
        "portfolio.get-history-positions", [closedPositions](TradingMarket& m, SimConnection& conn, const json& frame) {
            const json& body = body_of(frame);
            const auto wanted = history_types(body);
            // A negative or missing offset starts at 0, while a limit that is missing, 0 or
            // negative means no cap.
            const auto offset = std::max<std::int64_t>(0, id_in(body, "offset").value_or(0));
            const auto limit = id_in(body, "limit").value_or(0);
            // Digital positions first, newest first, then the margin ones.
            json all = wanted("digital-option") ? m.digital_positions(
                           conn.account_email().value_or(""), false, 0, std::numeric_limits<std::size_t>::max())
                                                : json::array();
            for (auto& position : closedPositions(m, wanted)) {
                all.push_back(std::move(position));
            }
            json page = json::array();
            // An offset past the end skips the loop and gives an empty page, not an error.
            for (auto i = static_cast<std::size_t>(offset);
                 i < all.size() && (limit <= 0 || page.size() < static_cast<std::size_t>(limit)); ++i) {
                page.push_back(all[i]);
            }
            // The total counts the matches before paging, 7 in the example above, so the client
            // can tell whether more remain.
            answer(conn, frame, "history-positions", 2000, json { { "positions", page }, { "total", all.size() } });
        });
    route("get-deferred-orders", [](TradingMarket&, SimConnection& conn, const json& frame) {
        answer(conn, frame, "deferred-orders", 2000, json { { "deferred_orders", json::array() } });
    });
    // The request body is not examined: this reply and the overnight fee below are the same for
    // any instrument.
    route("get-available-leverages", [](TradingMarket&, SimConnection& conn, const json& frame) {
        answer(
            conn, frame, "available-leverages", 2000, json { { "leverages", { { { "regulated", { 50, 100 } } } } } });
    });
    route("get-overnight-fee", [](TradingMarket&, SimConnection& conn, const json& frame) {
        answer(conn, frame, "overnight-fee", 2000, json { { "long", 0.01 }, { "short", 0.02 } });
    });
}

} // namespace robo::sim
