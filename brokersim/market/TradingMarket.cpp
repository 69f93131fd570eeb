/*
 * Accepts binary, turbo and digital orders from websocket frames, takes their stakes, and pays
 * them when they expire or are closed early. An order passes its checks, then debit(), and is then
 * stored in m_binary or m_digital until settle_due() or on_close_digital() ends it and credit()
 * pays. m_mutex guards the stored orders and m_ledgerMutex the balances; the code here releases
 * one before taking the other. install() needs the market to be owned by a shared_ptr already, and
 * start() then launches the thread that runs the beats.
 */
#include "brokersim/market/TradingMarket.h"

#include "brokersim/SimBroker.h"
#include "brokersim/market/MarketJson.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace robo::sim {

using nlohmann::json;

namespace {

// Accepts a number or a string that is a number from start to end. "1.5x" fails because stod stops
// early, "nan" and "inf" fail the finite check, and text with no number throws and ends as
// nullopt.
std::optional<double> number_of(const json& v)
{
    if (v.is_number()) {
        return v.get<double>();
    }
    if (v.is_string()) {
        try {
            std::size_t used = 0;
            const double d = std::stod(v.get<std::string>(), &used);
            if (used == v.get<std::string>().size() && std::isfinite(d)) {
                return d;
            }
        } catch (const std::exception&) {
        }
    }
    return std::nullopt;
}

// Yields an empty object when "msg" is missing or not an object, so that such a frame ends in a
// refusal rather than an exception.
json body_of(const json& frame)
{
    const json& msg = frame.value("msg", json::object());
    return msg.is_object() ? msg.value("body", json::object()) : json::object();
}

json portfolio_frame(const json& msg)
{
    return json { { "name", "position-changed" }, { "microserviceName", "portfolio" }, { "msg", msg } };
}

} // namespace

void MarketSwitches::refuse_orders(std::optional<std::string> message)
{
    std::lock_guard lock(m_mutex);
    m_refusal = std::move(message);
}

// Hands out a copy made under the lock, so a test may change the text while an order is being
// refused with it.
std::optional<std::string> MarketSwitches::refusal() const
{
    std::lock_guard lock(m_mutex);
    return m_refusal;
}

void MarketSwitches::force_outcome(std::optional<std::string> outcome)
{
    std::lock_guard lock(m_mutex);
    m_outcome = std::move(outcome);
}

void MarketSwitches::answer_expiry(ExpiryAnswer answer)
{
    std::lock_guard lock(m_mutex);
    m_expiryAnswer = std::move(answer);
}

json MarketSwitches::answered_expiry(std::int64_t asked) const
{
    std::lock_guard lock(m_mutex);
    // The test's function runs with m_mutex held, so it must not call back into the locking
    // methods of these switches: the mutex is not recursive.
    return m_expiryAnswer ? m_expiryAnswer(asked) : json(asked);
}

std::optional<std::string> MarketSwitches::forced_outcome() const
{
    std::lock_guard lock(m_mutex);
    return m_outcome;
}

// Starts no thread and registers no handler. weak_from_this() would still be empty here, so
// install() has to wait until a shared_ptr owns the object.
TradingMarket::TradingMarket(SimBroker& broker, MarketOptions options)
    : m_broker(broker)
    , m_options(options)
    , m_walk(options.seed)
{
}

// The thread works on a plain `this`, so it must be joined before any member goes away. Setting
// the flag under the lock keeps run() from missing the wake-up, and a beat in progress is waited
// for. A market that was never started has nothing to join.
TradingMarket::~TradingMarket()
{
    {
        std::lock_guard lock(m_wakeMutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

// Handlers are registered before the thread starts. The caller must keep the returned pointer,
// since the handlers do not keep the market alive.
std::shared_ptr<TradingMarket> install_market(SimBroker& broker, const MarketOptions& options)
{
    auto market = std::make_shared<TradingMarket>(broker, options);
    market->install();
    market->start();
    return market;
}

void TradingMarket::install()
{
    // The broker outlives no test's market for sure, so handlers hold the market weakly.
    std::weak_ptr<TradingMarket> weak = weak_from_this();
    auto route = [this, weak](const std::string& key, void (TradingMarket::*handler)(SimConnection&, const json&)) {
        // The locked pointer holds the market alive for the length of one call; once the market is
        // gone, the handler does nothing. Faults are tried before the real handler, so a request
        // that meets one changes no order or balance through that handler.
        m_broker.add_ws_handler(key, [weak, handler, key](SimConnection& conn, const json& frame) {
            if (auto self = weak.lock()) {
                if (!self->fault_instead_of_answer(conn, key, frame)) {
                    ((*self).*handler)(conn, frame);
                }
            }
        });
    };
    route("sendMessage/binary-options.open-option", &TradingMarket::on_open_option);
    route("sendMessage/digital-options.place-digital-option", &TradingMarket::on_place_digital);
    route("sendMessage/digital-options.close-position", &TradingMarket::on_close_digital);
    route("sendMessage/digital-options.get-position", &TradingMarket::on_get_digital_position);
    route("sendMessage/digital-options.get-positions", &TradingMarket::on_get_digital_positions);
    route("sendMessage/get-balances", &TradingMarket::on_get_balances);
    route("api_game_betinfo", &TradingMarket::on_betinfo);
    route("sendMessage/get-options", &TradingMarket::on_get_options);
    route("api_game_getoptions", &TradingMarket::on_game_getoptions);
    route("sendMessage/get-candles", &TradingMarket::on_get_candles);
    route("sendMessage/get-strike-list", &TradingMarket::on_get_strike_list);
    route("sendMessage/trading-signals.get-technical-indicators", &TradingMarket::on_technical_indicators);
    install_margin_desk();
    // Both directions go through route() as well, so a subscribe or unsubscribe also uses up one
    // of drop_next_requests.
    for (const char* stream : { "candle-generated", "candles-generated", "instrument-quotes-generated" }) {
        route(std::string("subscribeMessage/") + stream, &TradingMarket::on_subscribe);
        route(std::string("unsubscribeMessage/") + stream, &TradingMarket::on_unsubscribe);
    }
}

void TradingMarket::start()
{
    m_thread = std::thread([this] { run(); });
}

// Returns true when a fault has dealt with the frame and the handler must not run. Faults of the
// books are tried first, so a request met by one of them leaves the drop counter alone.
bool TradingMarket::fault_instead_of_answer(SimConnection& conn, const std::string& key, const json& frame)
{
    if (books_fault_instead_of_answer(conn, key, frame)) {
        return true;
    }
    int pending = m_switches.drop_next_requests.load();
    while (pending > 0) {
        // Takes one from the counter only if no other thread changed it meanwhile. A failed
        // exchange reloads `pending`, so with one drop left and two requests at once, just one is
        // dropped and the counter never goes below zero.
        if (m_switches.drop_next_requests.compare_exchange_weak(pending, pending - 1)) {
            conn.drop();
            return true;
        }
    }
    return false;
}

// Enters the option in the broker's order records under the number of the order this connection is
// handling, or 0 if there is none.
void TradingMarket::book_opened(const SimConnection& conn, OpenedOption option)
{
    m_broker.orders().option_opened(conn.handled_order().value_or(0), std::move(option));
}

// Withholds only the push to the client; settle_due() pays and records the option all the same.
// Zero or less in the scenario switches this off.
bool TradingMarket::settlement_withheld(std::int64_t id) const
{
    const int withheld = m_broker.scenario().withhold_settlement_of_order.load();
    return withheld > 0 && m_broker.orders().order_of(id) == withheld;
}

// How long before the client's own order a second one from another device was opened, or nullopt
// when the order being handled is not the one the scenario names.
std::optional<std::chrono::milliseconds> TradingMarket::foreign_twin(const SimConnection& conn) const
{
    const int order = m_broker.scenario().foreign_twin_of_order.load();
    if (order <= 0 || conn.handled_order() != order) {
        return std::nullopt;
    }
    return m_broker.scenario().foreign_twin_before.load();
}

std::int64_t TradingMarket::now_seconds() const
{
    return m_broker.server_time_ms() / 1000;
}

std::vector<SettledBinary> TradingMarket::settled_options() const
{
    std::lock_guard lock(m_mutex);
    return m_settled;
}

// Open and closed orders alike, copied under the lock so the caller can read them while beats go
// on.
std::vector<DigitalOrder> TradingMarket::digital_orders() const
{
    std::lock_guard lock(m_mutex);
    std::vector<DigitalOrder> orders;
    for (const auto& [id, order] : m_digital) {
        orders.push_back(order);
    }
    return orders;
}

std::optional<std::pair<std::int64_t, std::string>> TradingMarket::asset_by_id(std::int64_t activeId) const
{
    for (const auto& a : m_broker.market().assets()) {
        if (a.id == activeId) {
            return std::make_pair(a.id, a.name);
        }
    }
    return std::nullopt;
}

std::optional<std::int64_t> TradingMarket::asset_id(const std::string& name) const
{
    for (const auto& a : m_broker.market().assets()) {
        if (a.name == name) {
            return a.id;
        }
    }
    return std::nullopt;
}

int TradingMarket::payout_of(std::int64_t activeId, const std::string& kind) const
{
    for (const auto& a : m_broker.market().assets()) {
        if (a.id == activeId) {
            // Any kind other than "binary" and "turbo" gets the digital payout. An asset that is
            // not found pays 0 percent, which makes a win return just the stake.
            return kind == "binary" ? a.binary_payout : kind == "turbo" ? a.turbo_payout : a.digital_payout;
        }
    }
    return 0;
}

bool TradingMarket::asset_open(std::int64_t activeId) const
{
    for (const auto& a : m_broker.market().assets()) {
        if (a.id == activeId) {
            return a.open;
        }
    }
    return false;
}

// A broker keeps balances in cents: sums of stakes and paybacks never show
// the binary fractions of floating-point arithmetic (10000.640000000001).
double TradingMarket::in_cents(double amount)
{
    return std::round(amount * 100.0) / 100.0;
}

// Returns the refusal text, or nullopt once the money is taken, so an empty result means success.
std::optional<std::string> TradingMarket::debit(const std::string& email, std::int64_t balanceId, double amount)
{
    // Written as a negated comparison so that NaN, which compares false with everything, is
    // refused along with zero and negative amounts.
    if (!(amount > 0.0) || !std::isfinite(amount)) {
        return "Invalid amount";
    }
    // Held from the balance check to the write. Otherwise two orders of 60 could both see a
    // balance of 100 and both be accepted.
    std::lock_guard ledger(m_ledgerMutex);
    auto account = m_broker.accounts().find(email);
    const SimBalance* balance = account ? account->balance(balanceId) : nullptr;
    if (balance == nullptr) {
        return "Balance not found";
    }
    if (balance->amount < amount) {
        return "Insufficient funds";
    }
    m_broker.accounts().set_balance_amount(email, balanceId, in_cents(balance->amount - amount));
    return std::nullopt;
}

// An account or balance that no longer exists is passed over without an error. The lock is the one
// debit() takes, so a payout and a new stake cannot overwrite each other's sum.
void TradingMarket::credit(const std::string& email, std::int64_t balanceId, double amount)
{
    std::lock_guard ledger(m_ledgerMutex);
    auto account = m_broker.accounts().find(email);
    if (const SimBalance* balance = account ? account->balance(balanceId) : nullptr) {
        m_broker.accounts().set_balance_amount(email, balanceId, in_cents(balance->amount + amount));
    }
}

void TradingMarket::on_get_balances(SimConnection& conn, const json& frame)
{
    // Amounts move with every order, so the answer is read from the ledger each time.
    json balances = json::array();
    // A connection that is not signed in gets an empty list, not an error.
    const auto email = conn.account_email();
    if (const auto account = email ? m_broker.accounts().find(*email) : std::nullopt) {
        for (const auto& b : account->balances) {
            balances.push_back(
                json { { "id", b.id }, { "type", b.type }, { "amount", b.amount }, { "currency", b.currency } });
        }
    }
    SimBroker::reply(conn, "balances", balances, request_id_of(frame));
}

void TradingMarket::on_open_option(SimConnection& conn, const json& frame)
{
    const json body = body_of(frame);
    const json rid = request_id_of(frame);
    const auto email = conn.account_email();
    const auto price = number_of(body.value("price", json()));
    const json activeJ = body.value("active_id", json());
    const json expJ = body.value("expired", json());
    const std::string direction
        = body.value("direction", json("")).is_string() ? body["direction"].get<std::string>() : "";
    const json balanceJ = body.value("user_balance_id", json());

    // The first reason found stands, and the later checks are skipped. A refusal switched on by
    // the test comes before all of them, even for a malformed order.
    std::optional<std::string> refusal = m_switches.refusal();
    const std::int64_t now = now_seconds();
    // Has to come before the checks below, which read these values with get() and dereference the
    // optionals without testing them again.
    if (!refusal
        && (!email || !activeJ.is_number_integer() || !expJ.is_number_integer() || !price
            || !balanceJ.is_number_integer() || (direction != "call" && direction != "put"))) {
        refusal = "Invalid request";
    }
    if (!refusal && !asset_open(activeJ.get<std::int64_t>())) {
        refusal = "Active is suspended";
    }
    if (!refusal && expJ.get<std::int64_t>() <= now) {
        refusal = "Expiration time is in the past";
    }
    if (!refusal) {
        // Last of the checks, so an order refused for any other reason costs nothing. From here on
        // the stake is gone and the option must be stored.
        refusal = debit(*email, balanceJ.get<std::int64_t>(), *price);
    }
    if (refusal) {
        send({ { conn.id(),
            json { { "name", "option" }, { "msg", { { "message", *refusal } } }, { "request_id", rid } } } });
        return;
    }
    BinaryOption option;
    option.connection = conn.id();
    option.email = *email;
    option.balance_id = balanceJ.get<std::int64_t>();
    option.active_id = activeJ.get<std::int64_t>();
    option.stake = *price;
    option.direction = direction;
    // Only type 1 is binary; a missing type counts as 3 and becomes turbo.
    option.kind = body.value("option_type_id", 3) == 1 ? "binary" : "turbo";
    // Priced at the same `now` the expiry was checked against, so a second that passes in between
    // cannot shift the opening.
    option.open_price = m_walk.price(option.active_id, now);
    option.expiration = expJ.get<std::int64_t>();
    option.opened_at_ms = m_broker.server_time_ms();
    option.payout = payout_of(option.active_id, option.kind);
    const auto twinBefore = foreign_twin(conn);
    // The twin pays its own stake from the same balance. If the money left does not cover it,
    // there is no twin and the client's order goes on alone.
    if (twinBefore && !debit(*email, option.balance_id, option.stake)) {
        // Opened first on the other device, so numbered before it.
        BinaryOption twin = option;
        // No client connection placed the twin. Its email is kept, so when no connection has this
        // id, send() delivers its settlement to the account's connections.
        twin.connection = 0;
        twin.opened_at_ms = option.opened_at_ms - twinBefore->count();
        twin.foreign = true;
        std::lock_guard lock(m_mutex);
        twin.id = m_nextOptionId++;
        m_binary[twin.id] = twin;
    }
    {
        // Number and entry are made under one lock, so ids stay unique and a beat sees the option
        // only with its id set.
        std::lock_guard lock(m_mutex);
        option.id = m_nextOptionId++;
        m_binary[option.id] = option;
    }
    OpenedOption booked;
    booked.id = option.id;
    const auto asset = asset_by_id(option.active_id);
    booked.asset = asset ? asset->second : std::string {};
    booked.kind = option.kind;
    booked.direction = option.direction;
    booked.amount = option.stake;
    booked.expiry = option.expiration;
    booked.opened_at_ms = option.opened_at_ms;
    book_opened(conn, std::move(booked));
    const json accepted { { "id", option.id }, { "value", option.open_price }, { "exp", option.expiration },
        { "price", option.stake }, { "direction", direction }, { "active_id", option.active_id } };
    // Only the direct answer carries the expiry made by answer_expiry(). The stored option and the
    // push that follows keep the one that was asked for.
    json answer = accepted;
    answer["exp"] = m_switches.answered_expiry(option.expiration);
    send({ { conn.id(), json { { "name", "option" }, { "msg", answer }, { "request_id", rid } } } });
    send({ { conn.id(), SimBroker::make_frame("socket-option-opened", accepted) } });
    if (rid == json("buyraw")) {
        // Orders placed at a raw expiration are acknowledged on their own, too.
        SimBroker::reply(conn, "result", json { { "success", true } }, rid);
    }
}

// Follows the same path as on_open_option(), but asset, expiry and side are all read from the
// instrument id. A refusal is answered with a null id beside its message.
void TradingMarket::on_place_digital(SimConnection& conn, const json& frame)
{
    const json body = body_of(frame);
    const json rid = request_id_of(frame);
    const auto email = conn.account_email();
    const auto amount = number_of(body.value("amount", json()));
    const json balanceJ = body.value("user_balance_id", json());
    const json instrumentJ = body.value("instrument_id", json());
    const auto instrument
        = instrumentJ.is_string() ? parse_digital_instrument(instrumentJ.get<std::string>()) : std::nullopt;
    std::int64_t activeId = 0;
    bool knownAsset = false;
    if (instrument) {
        if (const auto id = asset_id(instrument->asset)) {
            activeId = *id;
            knownAsset = true;
        }
    }
    const std::int64_t now = now_seconds();

    std::optional<std::string> refusal = m_switches.refusal();
    // An id that parses but names an unlisted asset is refused here too, so activeId is never used
    // while it is still 0.
    if (!refusal && (!email || !amount || !balanceJ.is_number_integer() || !instrument || !knownAsset)) {
        refusal = "Invalid request";
    }
    if (!refusal && !asset_open(activeId)) {
        refusal = "Active is suspended";
    }
    if (!refusal && instrument->expiration <= now) {
        refusal = "Expiration time is in the past";
    }
    if (!refusal) {
        refusal = debit(*email, balanceJ.get<std::int64_t>(), *amount);
    }
    if (refusal) {
        send({ { conn.id(),
            json { { "name", "digital-option-placed" }, { "msg", { { "id", nullptr }, { "message", *refusal } } },
                { "request_id", rid } } } });
        return;
    }
    DigitalOrder order;
    order.connection = conn.id();
    order.email = *email;
    order.balance_id = balanceJ.get<std::int64_t>();
    order.active_id = activeId;
    order.instrument_id = instrumentJ.get<std::string>();
    order.instrument = *instrument;
    order.amount = *amount;
    // The strike is the price at the moment of the order, since the accepted ids carry none.
    order.strike = m_walk.price(order.active_id, now);
    order.opened_at_ms = m_broker.server_time_ms();
    order.payout = payout_of(order.active_id, "digital");
    const auto twinBefore = foreign_twin(conn);
    if (twinBefore && !debit(*email, order.balance_id, order.amount)) {
        DigitalOrder twin = order;
        twin.connection = 0;
        twin.opened_at_ms = order.opened_at_ms - twinBefore->count();
        twin.foreign = true;
        std::lock_guard lock(m_mutex);
        twin.order_id = m_nextOrderId++;
        twin.position_id = m_nextPositionId++;
        m_digital[twin.order_id] = twin;
        // Clients close and query by position number while orders are stored by order number, so
        // both entries are written under one lock.
        m_positionToOrder[twin.position_id] = twin.order_id;
    }
    {
        std::lock_guard lock(m_mutex);
        order.order_id = m_nextOrderId++;
        order.position_id = m_nextPositionId++;
        m_digital[order.order_id] = order;
        m_positionToOrder[order.position_id] = order.order_id;
    }
    OpenedOption booked;
    booked.id = order.order_id;
    booked.asset = order.instrument.asset;
    booked.kind = "digital";
    booked.direction = order.instrument.side == 'C' ? "call" : "put";
    booked.amount = order.amount;
    booked.expiry = order.instrument.expiration;
    booked.opened_at_ms = order.opened_at_ms;
    book_opened(conn, std::move(booked));
    // The open position goes out before the answer: a client that settles the
    // order as soon as it has its answer must never see this push land after
    // the closing one and stand for the position's last state.
    send({ { conn.id(), portfolio_frame(digital_position_msg(order)) } });
    send({ { conn.id(),
        json {
            { "name", "digital-option-placed" }, { "msg", { { "id", order.order_id } } }, { "request_id", rid } } } });
}

// Ends a position before its expiry. The order is marked and copied under the lock; paying and
// sending then work on the copy, so a beat is not held up by them.
void TradingMarket::on_close_digital(SimConnection& conn, const json& frame)
{
    const json positionJ = body_of(frame).value("position_id", json());
    const json rid = request_id_of(frame);
    std::optional<DigitalOrder> closed;
    {
        std::lock_guard lock(m_mutex);
        const auto at = positionJ.is_number_integer() ? m_positionToOrder.find(positionJ.get<std::int64_t>())
                                                      : m_positionToOrder.end();
        if (at != m_positionToOrder.end()) {
            DigitalOrder& order = m_digital[at->second];
            // settle_due() tests and sets the same flag under the same lock, so a close that meets
            // the expiry pays once, whichever comes first.
            if (!order.closed) {
                // An early close pays back the stake moved by how far the price went.
                const double close = m_walk.price(order.active_id, now_seconds());
                order.closed = true;
                order.close_reason = m_switches.unknown_close_reason ? "margin-call" : "default";
                // Half the payout when ahead, half the stake when not: 10 at 80 percent returns 14
                // or 5, however far the price moved.
                order.close_profit = digital_wins(order.instrument.side, order.strike, close)
                    ? order.amount * (1.0 + order.payout / 200.0)
                    : order.amount * 0.5;
                closed = order;
            }
        }
    }
    // An unknown position and one that is already closed both answer success false, and nothing is
    // paid.
    SimBroker::reply(conn, "result", json { { "success", closed.has_value() } }, rid);
    if (!closed) {
        return;
    }
    // Paid before the closing messages go out, so a client that asks for its balance on receiving
    // them sees the new amount.
    credit(closed->email, closed->balance_id, closed->close_profit);
    const double net = in_cents(closed->close_profit - closed->amount);
    m_broker.orders().option_settled(closed->order_id, net > 0 ? "win" : net < 0 ? "loose" : "equal", net);
    const json msg = digital_position_msg(*closed);
    send({ { conn.id(), json { { "name", "position-closed" }, { "status", 2000 }, { "msg", msg } } } });
    send({ { conn.id(), portfolio_frame(msg) } });
}

void TradingMarket::on_get_digital_position(SimConnection& conn, const json& frame)
{
    const json positionJ = body_of(frame).value("position_id", json());
    const json rid = request_id_of(frame);
    std::optional<DigitalOrder> order;
    {
        std::lock_guard lock(m_mutex);
        const auto at = positionJ.is_number_integer() ? m_positionToOrder.find(positionJ.get<std::int64_t>())
                                                      : m_positionToOrder.end();
        if (at != m_positionToOrder.end()) {
            // Closed orders stay in m_digital, so a position can still be queried after it has
            // settled.
            order = m_digital[at->second];
        }
    }
    if (!order) {
        send({ { conn.id(),
            json { { "name", "position" }, { "request_id", rid }, { "status", 4004 },
                { "msg", { { "message", "Position not found" } } } } } });
        return;
    }
    send({ { conn.id(),
        json { { "name", "position" }, { "request_id", rid }, { "status", 2000 },
            { "msg", { { "position", digital_position_record(*order) } } } } } });
}

void TradingMarket::on_get_digital_positions(SimConnection& conn, const json& frame)
{
    const json positions
        = digital_positions(conn.account_email().value_or(""), true, 0, std::numeric_limits<std::size_t>::max());
    send({ { conn.id(),
        json { { "name", "positions" }, { "request_id", request_id_of(frame) }, { "status", 2000 },
            { "msg", { { "positions", positions }, { "total", positions.size() } } } } } });
}

// Lists one account's open or closed positions, skipping `offset` matches and returning at most
// `limit`. An offset past the end gives an empty list.
json TradingMarket::digital_positions(const std::string& email, bool open, std::size_t offset, std::size_t limit) const
{
    // These point into m_digital, so they hold only while the lock below does; the records are
    // therefore built before it is released.
    std::vector<const DigitalOrder*> matching;
    std::lock_guard lock(m_mutex);
    for (const auto& [id, order] : m_digital) {
        // The two flags differ exactly when the order is in the wanted state.
        if (order.email == email && order.closed != open) {
            matching.push_back(&order);
        }
    }
    if (!open) {
        // Closed positions are listed in the reverse of the stored order, and before paging, so
        // that offset 0 is the last one stored.
        std::reverse(matching.begin(), matching.end());
    }
    json list = json::array();
    const bool bare = m_switches.bare_history.load();
    for (std::size_t i = offset; i < matching.size() && list.size() < limit; ++i) {
        json record = digital_position_record(*matching[i]);
        if (bare) {
            // Seconds here, replacing the millisecond expiry erased just below.
            record["exp"] = matching[i]->instrument.expiration;
            for (const char* named : { "create_at", "instrument_id", "instrument_expiration", "raw_event" }) {
                record.erase(named);
            }
        }
        list.push_back(std::move(record));
    }
    return list;
}

// Ends whatever has expired by `now` and returns the messages for send(). Due orders are first
// taken out or marked under the lock, then paid from copies, so no order is settled by two beats.
std::vector<TradingMarket::Outgoing> TradingMarket::settle_due(std::int64_t now)
{
    std::vector<Outgoing> out;
    // Leaves the orders as they are, so switching never_settle off lets the next beat settle all
    // that fell due in the meantime.
    if (m_switches.never_settle) {
        return out;
    }
    // Read once, so a switch thrown during the beat cannot split its outcomes.
    const auto forced = m_switches.forced_outcome();
    std::vector<BinaryOption> dueBinary;
    std::vector<DigitalOrder> dueDigital;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_binary.begin(); it != m_binary.end();) {
            if (it->second.expiration <= now) {
                dueBinary.push_back(it->second);
                // A binary option leaves this map for good and reappears in m_settled, whereas a
                // digital order stays in its map with `closed` set.
                it = m_binary.erase(it);
            } else {
                ++it;
            }
        }
        for (auto& [id, order] : m_digital) {
            if (!order.closed && order.instrument.expiration <= now) {
                // Priced at the expiry, not at now, so a beat that comes late, or a long jump by
                // advance(), gives the same result as one on time.
                const double close = m_walk.price(order.active_id, order.instrument.expiration);
                const bool wins = forced ? *forced == "win" : digital_wins(order.instrument.side, order.strike, close);
                // The twin takes the opposite side of the result, forced or not, so the two orders
                // can be told apart by how they end.
                const bool win = order.foreign ? !wins : wins;
                order.closed = true;
                order.close_reason = m_switches.unknown_close_reason ? "margin-call" : "expired";
                order.close_profit = win ? order.amount * (1.0 + order.payout / 100.0) : 0.0;
                dueDigital.push_back(order);
            }
        }
    }
    for (const auto& option : dueBinary) {
        const double close = m_walk.price(option.active_id, option.expiration);
        const std::string asOpened = forced ? *forced : binary_outcome(option.direction, option.open_price, close);
        // A draw has no opposite, so the twin of a drawn option wins.
        const std::string outcome = !option.foreign ? asOpened : asOpened == "win" ? "loose" : "win";
        const double payback = binary_payback(outcome, option.stake, option.payout);
        // Balance, settled list and order records are all brought up to date before any message
        // exists, so a client that reacts to the push finds them agreeing.
        credit(option.email, option.balance_id, payback);
        {
            std::lock_guard lock(m_mutex);
            m_settled.push_back({ option, outcome, payback });
        }
        m_broker.orders().option_settled(option.id, outcome, in_cents(payback - option.stake));
        // Comes after the payment: the option is settled in every record, and only the client is
        // not told.
        if (settlement_withheld(option.id)) {
            continue;
        }
        // Three differently named messages report the same end, for clients that listen to any one
        // of them. Each carries the email, so send() can still reach the account if the opening
        // connection is gone.
        out.push_back({ option.connection,
            SimBroker::make_frame("socket-option-closed",
                json { { "id", option.id }, { "win", outcome }, { "sum", option.stake }, { "win_amount", payback },
                    { "value", close }, { "exp", option.expiration }, { "active_id", option.active_id },
                    { "direction", option.direction }, { "created", option.opened_at_ms / 1000 } }),
            option.email });
        out.push_back({ option.connection,
            json { { "name", "option-closed" }, { "microserviceName", "binary-options" },
                { "msg", { { "option_id", option.id }, { "result", outcome } } } },
            option.email });
        out.push_back({ option.connection,
            SimBroker::make_frame(
                "listInfoData", json::array({ json { { "id", option.id }, { "win", outcome }, { "game_state", 1 } } })),
            option.email });
    }
    for (const auto& order : dueDigital) {
        // The order was already marked closed under the lock above, so only its payout, record and
        // push remain.
        credit(order.email, order.balance_id, order.close_profit);
        const double net = in_cents(order.close_profit - order.amount);
        m_broker.orders().option_settled(order.order_id, order.close_profit > 0 ? "win" : "loose", net);
        if (!settlement_withheld(order.order_id)) {
            out.push_back({ order.connection, portfolio_frame(digital_position_msg(order)), order.email });
        }
    }
    return out;
}

std::size_t TradingMarket::open_orders() const
{
    std::lock_guard lock(m_mutex);
    const auto digitalOpen
        = std::count_if(m_digital.begin(), m_digital.end(), [](const auto& entry) { return !entry.second.closed; });
    // Settled binary options have left their map, so its size is the open count; digital orders
    // remain and have to be filtered.
    return m_binary.size() + static_cast<std::size_t>(digitalOpen);
}

// Looks up by order number, not position number, and finds closed orders as well. The result is a
// copy that later beats do not change.
std::optional<DigitalOrder> TradingMarket::digital_order(std::int64_t orderId) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_digital.find(orderId);
    return it == m_digital.end() ? std::nullopt : std::optional<DigitalOrder>(it->second);
}

} // namespace robo::sim
