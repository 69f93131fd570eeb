#include "brokercon/BrokerSession.h"

#include "brokercon/FiveMinuteExpiry.h"
#include "util/Clock.h"
#include "util/Numbers.h"

#include <cmath>
#include <stdexcept>

namespace robo {

namespace {

using Shape = OperationRecord::Shape;

// A stake the broker must never see: it would either be refused after the
// money logic went wrong, or worse, be taken.
double checkedAmount(double amount)
{
    if (!std::isfinite(amount) || amount <= 0) {
        throw std::invalid_argument("invalid order amount: " + py_repr(amount));
    }
    return amount;
}

// Options take the stake in cents: checked after the rounding, since a stake
// under half a cent would otherwise pass and reach the broker as 0.0.
double checkedStake(double amount)
{
    checkedAmount(amount);
    const double cents = round2(amount);
    if (cents <= 0) {
        throw std::invalid_argument("order amount under one cent: " + py_repr(amount));
    }
    return cents;
}

std::optional<Number> optionalNumber(const FacadeJson& value)
{
    if (value.is_null()) {
        return std::nullopt;
    }
    if (value.is_number_integer()) {
        return Number(value.get<std::int64_t>());
    }
    return Number(value.get<double>());
}

} // namespace

double BrokerSession::serverNow()
{
    try {
        return m_corretora->get_server_timestamp();
    } catch (const std::exception&) {
        return Clock::instance().epoch_seconds();
    }
}

double BrokerSession::sentAt(Clock::SteadyTime start)
{
    // Read only when an order went unanswered: the broker's time now, less the wait.
    return serverNow() - std::chrono::duration<double>(Clock::instance().steady_now() - start).count();
}

bool BrokerSession::tryConnected()
{
    try {
        checar_login();
    } catch (const std::exception& error) {
        logError(error);
    }
    return m_corretora->check_connect();
}

bool BrokerSession::reconnectWithin(std::chrono::seconds limit)
{
    // A connection that dropped with the order may take a while to come back.
    Clock& clock = Clock::instance();
    const auto deadline = clock.steady_now() + limit;
    for (;;) {
        if (tryConnected()) {
            return true;
        }
        if (clock.steady_now() >= deadline) {
            return false;
        }
        clock.sleep_for(std::chrono::seconds(1));
    }
}

std::set<std::int64_t> BrokerSession::takenIds() const
{
    std::set<std::int64_t> taken;
    const std::lock_guard lock(m_mutex);
    for (const auto& [channel, records] : m_operacao) {
        for (const auto& [key, record] : records) {
            if (record->check && record->id_number.is_number_integer()) {
                taken.insert(record->id_number.get<std::int64_t>());
            }
        }
    }
    return taken;
}

void BrokerSession::findUnanswered(OperationRecord& record, const UnansweredOrder& order)
{
    {
        const std::lock_guard lock(m_mutex);
        record.no_answer = true;
    }
    const std::lock_guard search(m_search);
    if (!reconnectWithin(kInFlightWait)) {
        return;
    }
    {
        // An order answered meanwhile is filed before its option is told apart from this one.
        std::unique_lock lock(m_mutex);
        Clock::instance().wait_until(lock, m_placed, Clock::instance().steady_now() + kInFlightWait,
                                     [&] { return m_placing == 0; });
    }
    const std::optional<std::vector<BrokerOption>> options = m_corretora->placed_options(order.kind);
    if (!options) {
        error_log("order without answer: the broker's books could not be read");
        return;
    }
    const std::optional<BrokerOption> found = find_unanswered(*options, order, takenIds());
    if (!found) {
        return;
    }
    const std::lock_guard lock(m_mutex);
    record.check = true;
    record.no_answer = false;
    record.result = "open";
    record.id_number = found->id;
    record.exp_time = Number(found->expiry);
}

void BrokerSession::requireChannel(const std::string& channel) const
{
    const std::lock_guard lock(m_mutex);
    if (!m_operacao.contains(channel)) {
        throw std::out_of_range("operation channel not opened: " + channel);
    }
}

OperationRecordPtr BrokerSession::file(const std::string& channel, const std::string& key, OperationRecord record)
{
    auto filed = std::make_shared<OperationRecord>(std::move(record));
    const std::lock_guard lock(m_mutex);
    m_operacao.at(channel)[key] = filed;
    return filed;
}

OperationRecordPtr BrokerSession::afterBranchError(const std::exception& error, OperationRecordPtr record,
                                                   const std::string& channel, const std::string& key,
                                                   Shape errorShape)
{
    bool accepted = false;
    std::string tipo;
    {
        const std::lock_guard lock(m_mutex);
        accepted = record->check;
        tipo = record->tipo;
    }
    if (!accepted) {
        record = file(channel, key, OperationRecord::error(tipo, errorShape, error));
    }
    logError(error);
    return record;
}

OperationRecordPtr BrokerSession::enviar_ordem(const std::string& ativo, const std::string& tipo, int time_frame,
                                               double amount, const std::string& action, int number,
                                               const std::string& channel, bool calculate_5min_vela_b,
                                               const std::string& forex_tipo)
{
    const std::string key = std::to_string(number);
    requireChannel(channel);

    OperationRecordPtr record;
    try {
        if (tipo == "B") {
            record = placeBinary(ativo, tipo, time_frame, amount, action, channel, key, calculate_5min_vela_b);
        } else if (tipo == "D") {
            record = placeDigital(ativo, tipo, time_frame, amount, action, channel, key);
        } else {
            record = placeMargin(ativo, tipo, time_frame, amount, action, channel, key, forex_tipo);
        }
    } catch (const std::exception& error) {
        record = file(channel, key, OperationRecord::error(tipo, Shape::Margin));
        logError(error);
    }

    // The order is filed; a failing refresh must not make the caller believe
    // otherwise and place it a second time.
    try {
        set_amount_balance();
    } catch (const std::exception& error) {
        logError(error);
    }
    FacadeJson text;
    {
        const std::lock_guard lock(m_mutex);
        text = record->to_json();
    }
    error_log(text);
    return record;
}

OperationRecordPtr BrokerSession::placeBinary(const std::string& ativo, const std::string& tipo, int time_frame,
                                              double amount, const std::string& action, const std::string& channel,
                                              const std::string& key, bool calculate_5min_vela_b)
{
    int duration = time_frame;
    if (time_frame == 5 && calculate_5min_vela_b) {
        duration = five_minute_duration(get_time_now("%H:%M:%S"));
    }
    OperationRecordPtr record = file(channel, key, OperationRecord::open(tipo, Shape::Option));
    try {
        const double price = checkedStake(amount);
        const auto start = Clock::instance().steady_now();
        const BinaryBuyResult bought = placing([&] { return m_corretora->buy(price, ativo, action, duration); });
        {
            const std::lock_guard lock(m_mutex);
            record->check = bought.check;
            record->id_number = bought.id;
            record->taxa = bought.rate ? std::optional<Number>(Number(*bought.rate)) : std::nullopt;
            record->exp_time = bought.expiry ? std::optional<Number>(Number(*bought.expiry)) : std::nullopt;
        }
        if (bought.no_answer) {
            findUnanswered(*record, {'B', ativo, action, price, duration, sentAt(start), bought.expiry});
        }
        set_amount_balance();
    } catch (const std::exception& error) {
        return afterBranchError(error, record, channel, key, Shape::BinaryError);
    }
    return record;
}

OperationRecordPtr BrokerSession::placeDigital(const std::string& ativo, const std::string& tipo, int time_frame,
                                               double amount, const std::string& action, const std::string& channel,
                                               const std::string& key)
{
    OperationRecordPtr record = file(channel, key, OperationRecord::open(tipo, Shape::Option));
    try {
        const double price = checkedStake(amount);
        const auto start = Clock::instance().steady_now();
        const FlaggedReply bought =
            placing([&] { return m_corretora->buy_digital_spot(ativo, price, action, time_frame); });
        {
            const std::lock_guard lock(m_mutex);
            record->check = bought.check;
            record->id_number = bought.value;
            if (!bought.check) {
                record->exp_time.reset();
                record->taxa = Number(0);
            }
        }
        if (bought.no_answer) {
            findUnanswered(*record, {'D', ativo, action, price, time_frame, sentAt(start), std::nullopt});
        }
        bool accepted = false;
        {
            const std::lock_guard lock(m_mutex);
            accepted = record->check;
        }
        if (accepted) {
            readDigitalPosition(*record);
        }
        set_amount_balance();
    } catch (const std::exception& error) {
        return afterBranchError(error, record, channel, key, Shape::Option);
    }
    return record;
}

void BrokerSession::readDigitalPosition(OperationRecord& record)
{
    FacadeJson id;
    {
        const std::lock_guard lock(m_mutex);
        id = record.id_number;
    }
    const FacadeJson reply = m_corretora->get_digital_position(id.get<std::int64_t>());
    try {
        for (const FacadeJson& order : reply.at("msg").at("position").at("orders")) {
            if (order.at("id") == id) {
                const double expiry = order.at("instrument_expiration").get<double>() / 1000.0;
                const std::optional<Number> strike = optionalNumber(order.at("instrument_strike"));
                const std::lock_guard lock(m_mutex);
                record.exp_time = Number(expiry);
                record.taxa = strike;
                return;
            }
        }
    } catch (const FacadeJson::out_of_range&) {
        // A reply without the order list leaves expiry and strike unknown;
        // the worker then finds the strike from the candles itself.
    }
}

OperationRecordPtr BrokerSession::placeMargin(const std::string& ativo, const std::string& tipo, int time_frame,
                                              double amount, const std::string& action, const std::string& channel,
                                              const std::string& key, const std::string& forex_tipo)
{
    OperationRecordPtr record = file(channel, key, OperationRecord::open(tipo, Shape::Margin));
    try {
        const FlaggedReply bought =
            m_corretora->buy_order(forex_tipo, ativo, action, checkedAmount(amount), time_frame, "market",
                                   std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                   std::nullopt, false, true, false);
        {
            const std::lock_guard lock(m_mutex);
            record->check = bought.check;
            record->id_number = bought.value;
        }
        set_amount_balance();
    } catch (const std::exception& error) {
        return afterBranchError(error, record, channel, key, Shape::Margin);
    }
    return record;
}

} // namespace robo
