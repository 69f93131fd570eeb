#include "brokercon/BrokerSession.h"

#include "brokerapi/facade/DigitalInstrument.h"
#include "util/Clock.h"
#include "util/Numbers.h"

#include <algorithm>
#include <cmath>
#include <limits>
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
    const std::string& channel, const std::string& key, Shape errorShape)
{
    bool mayStand = false;
    std::string tipo;
    {
        const std::lock_guard lock(m_mutex);
        mayStand = record->check || record->no_answer;
        tipo = record->tipo;
    }
    // Only the broker's own refusal is a refusal: an order it took, or may have
    // taken, keeps its record whatever failed after the send.
    if (!mayStand) {
        record = file(channel, key, OperationRecord::error(tipo, errorShape, error));
    }
    logError(error);
    return record;
}

OperationRecordPtr BrokerSession::enviar_ordem(const std::string& ativo, const std::string& tipo, int time_frame,
    double amount, const std::string& action, int number, const std::string& channel, bool calculate_5min_vela_b,
    const std::string& forex_tipo, std::optional<double> payout)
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
    {
        const std::lock_guard lock(m_mutex);
        record->payout = payout;
    }

    refreshBalance();
    // After the send, never before it: learnt while the order's connection is fresh,
    // for the bounds of its result.
    brokerOffset();
    FacadeJson text;
    {
        const std::lock_guard lock(m_mutex);
        text = record->to_json();
    }
    error_log(text);
    return record;
}

void BrokerSession::refreshBalance()
{
    // The order is filed; a failing refresh must not make the caller believe
    // otherwise and place it a second time.
    try {
        set_amount_balance();
    } catch (const std::exception& error) {
        logError(error);
    }
}

OperationRecordPtr BrokerSession::placeBinary(const std::string& ativo, const std::string& tipo, int time_frame,
    double amount, const std::string& action, const std::string& channel, const std::string& key,
    bool calculate_5min_vela_b)
{
    const int duration = binaryDuration(time_frame, calculate_5min_vela_b);
    OperationRecordPtr record = file(channel, key, OperationRecord::open(tipo, Shape::Option));
    try {
        const double price = checkedStake(amount);
        {
            const std::lock_guard lock(m_mutex);
            record->stake = price;
        }
        const auto start = Clock::instance().steady_now();
        const BinaryBuyResult bought = placing([&] { return m_corretora->buy(price, ativo, action, duration); });
        {
            const std::lock_guard lock(m_mutex);
            record->check = bought.check;
            record->not_sent = bought.not_sent;
            record->id_number = bought.id;
            record->taxa = bought.rate ? std::optional<Number>(Number(*bought.rate)) : std::nullopt;
            record->exp_time = bought.expiry ? std::optional<Number>(Number(*bought.expiry)) : std::nullopt;
        }
        if (bought.other_expiry) {
            error_log("order answer with another expiry, the asked one kept: " + brokerText(*bought.other_expiry));
        }
        if (bought.no_answer) {
            findUnanswered(*record,
                { 'B', ativo, action, price, duration, sentAt(start, bought.sent_at), bought.expiry,
                    bought.answer_key });
        }
    } catch (const std::exception& error) {
        return afterBranchError(error, record, channel, key, Shape::BinaryError);
    }
    refreshBalance();
    return record;
}

OperationRecordPtr BrokerSession::placeDigital(const std::string& ativo, const std::string& tipo, int time_frame,
    double amount, const std::string& action, const std::string& channel, const std::string& key)
{
    OperationRecordPtr record = file(channel, key, OperationRecord::open(tipo, Shape::Option));
    try {
        const double price = checkedStake(amount);
        {
            const std::lock_guard lock(m_mutex);
            record->stake = price;
        }
        const auto start = Clock::instance().steady_now();
        const FlaggedReply bought
            = placing([&] { return m_corretora->buy_digital_spot(ativo, price, action, time_frame); });
        {
            const std::lock_guard lock(m_mutex);
            record->check = bought.check;
            record->not_sent = bought.not_sent;
            record->id_number = bought.value;
            if (!bought.check) {
                record->exp_time.reset();
                record->taxa = Number(0);
            }
        }
        // The expiry the order asked for is the instrument it named: sought and bounded by
        // it, whatever the broker's clock read at the send.
        if (bought.no_answer) {
            findUnanswered(*record,
                { 'D', ativo, action, price, time_frame, sentAt(start, bought.sent_at), bought.expiry,
                    bought.answer_key });
        }
        bool accepted = false;
        {
            const std::lock_guard lock(m_mutex);
            accepted = record->check;
        }
        if (accepted) {
            expectDigitalExpiry(*record, sentAt(start, bought.sent_at), time_frame, bought.expiry);
            readDigitalPosition(*record);
        }
    } catch (const std::exception& error) {
        return afterBranchError(error, record, channel, key, Shape::Option);
    }
    refreshBalance();
    return record;
}

double BrokerSession::digitalExpiryBound(double sentAt, int duration)
{
    // A digital names only its duration: it expires when a spot order sent then does,
    // read a second late so that a send read near the turn of a minute gets the later one.
    try {
        if (const auto second = whole_part(sentAt); second && *second < std::numeric_limits<std::int64_t>::max()) {
            return static_cast<double>(digital_spot_expiry(*second + 1, std::max(duration, 1)));
        }
    } catch (const std::exception&) {
    }
    return sentAt + 90 + 60.0 * duration;
}

void BrokerSession::expectDigitalExpiry(
    OperationRecord& record, double sentAt, int duration, std::optional<std::int64_t> asked)
{
    const double expiry = asked ? static_cast<double>(*asked) : digitalExpiryBound(sentAt, duration);
    const std::lock_guard lock(m_mutex);
    record.expected_expiry = expiry;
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
    } catch (const FacadeJson::exception&) {
        // A reply without the order list leaves expiry and strike unknown;
        // the worker then finds the strike from the candles itself.
    }
}

OperationRecordPtr BrokerSession::placeMargin(const std::string& ativo, const std::string& tipo, int time_frame,
    double amount, const std::string& action, const std::string& channel, const std::string& key,
    const std::string& forex_tipo)
{
    OperationRecordPtr record = file(channel, key, OperationRecord::open(tipo, Shape::Margin));
    try {
        const FlaggedReply bought
            = m_corretora->buy_order(forex_tipo, ativo, action, checkedAmount(amount), time_frame, "market",
                std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, true, false);
        {
            const std::lock_guard lock(m_mutex);
            record->check = bought.check;
            record->not_sent = bought.not_sent;
            record->id_number = bought.value;
        }
    } catch (const std::exception& error) {
        return afterBranchError(error, record, channel, key, Shape::Margin);
    }
    refreshBalance();
    return record;
}

} // namespace robo
