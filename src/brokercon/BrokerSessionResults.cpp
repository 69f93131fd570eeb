#include "brokercon/BrokerSession.h"

#include "brokerapi/AnswerKey.h"

#include "util/WakeSignal.h"
#include "util/Numbers.h"

#include <chrono>
#include <stdexcept>

namespace robo {

namespace {

Number rounded(const Number& profit)
{
    return profit.is_int() ? profit : Number(round2(profit.as_double()));
}

Number numberFrom(const FacadeJson& value)
{
    if (value.is_number_integer()) {
        return Number(value.get<std::int64_t>());
    }
    return Number(value.get<double>());
}

std::chrono::nanoseconds seconds(double value)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(value));
}

// A sale counts as done when the broker answered and did not answer with a
// failure status; no answer at all is no sale.
bool saleConfirmed(const FacadeJson& reply)
{
    return reply.is_object() && (!reply.contains("status") || reply["status"] == 2000);
}

} // namespace

void BrokerSession::classify(OperationRecord& record, const Number& profit, bool unorderedIsLoss)
{
    const double value = profit.as_double();
    const std::lock_guard lock(m_mutex);
    if (value > 0) {
        m_lucro += value;
        ++m_placarWin;
        record.result = "win";
    } else if (value == 0) {
        record.result = "equal";
    } else if (value < 0 || unorderedIsLoss) {
        m_lucro += value;
        ++m_placarLoss;
        record.result = "loss";
    }
    record.profit = rounded(profit);
}

Number BrokerSession::awaitDigitalProfit(std::int64_t id, double sleep_time)
{
    // The facade's receive side rings each position's frames under its order id,
    // so the position's closing frame ends the wait at once and other positions'
    // frames do not wake it; the pause only bounds the time between two looks.
    Number profit;
    const bool closed = WakeSignal::arrivals().wait_for(
        brokerapi::position_key(id),
        [&] {
            const std::optional<DigitalWinResult> look = m_corretora->check_win_digital_v2(id);
            if (!look) {
                throw FacadeError("digital position " + std::to_string(id) + " closed for an unknown reason");
            }
            if (look->closed) {
                profit = look->profit;
            }
            return look->closed;
        },
        kDigitalResultLimit, seconds(sleep_time));
    if (!closed) {
        throw FacadeError("digital position " + std::to_string(id) + " not closed in time");
    }
    return profit;
}

OperationRecordPtr BrokerSession::checar_win(int number, const std::string& channel, double sleep_time)
{
    OperationRecordPtr record;
    std::string tipo;
    bool accepted = false;
    FacadeJson id;
    {
        const std::lock_guard lock(m_mutex);
        record = m_operacao.at(channel).at(std::to_string(number));
        tipo = record->tipo;
        accepted = record->check;
        id = record->id_number;
    }
    if (accepted && tipo == "B") {
        const BinaryWinResult outcome = m_corretora->check_win_v4(id.get<std::int64_t>(), sleep_time);
        if (!outcome.profit) {
            throw FacadeError("no result for binary order " + id.dump());
        }
        {
            const std::lock_guard lock(m_mutex);
            record->result = outcome.word.value_or("");
        }
        classify(*record, *outcome.profit, false);
    } else if (accepted && tipo == "D") {
        classify(*record, awaitDigitalProfit(id.get<std::int64_t>(), sleep_time), true);
    }
    set_amount_balance();
    return record;
}

OperationRecordPtr BrokerSession::vender_ordem(int number, const std::string& channel)
{
    return vender_ordem(number, channel, m_operacao);
}

OperationRecordPtr BrokerSession::vender_ordem(int number, const std::string& channel, OperationMap& operacoes)
{
    OperationRecordPtr record;
    {
        const std::lock_guard lock(m_mutex);
        record = operacoes.at(channel).at(std::to_string(number));
    }
    sell(*record);
    set_amount_balance();
    return record;
}

void BrokerSession::sell(OperationRecord& record)
{
    std::string tipo;
    FacadeJson id;
    {
        const std::lock_guard lock(m_mutex);
        tipo = record.tipo;
        id = record.id_number;
    }
    const auto setResult = [&](const char* result) {
        const std::lock_guard lock(m_mutex);
        record.result = result;
    };
    const auto failed = [&](const char* result, const std::exception& error, bool zeroProfit) {
        {
            const std::lock_guard lock(m_mutex);
            record.result = result;
            if (zeroProfit) {
                record.profit = Number(0);
            }
        }
        logError(error);
    };

    if (tipo == "B" || tipo == "b" || tipo == "D" || tipo == "d") {
        if (id == 0) {
            return;
        }
        try {
            const bool binary = tipo == "B" || tipo == "b";
            const bool confirmed = binary ? saleConfirmed(m_corretora->sell_option({id.get<std::int64_t>()}))
                                          : m_corretora->close_digital_option(id.get<std::int64_t>()).value_or(false);
            setResult(confirmed ? "sell" : "erro_sell");
        } catch (const std::exception& error) {
            failed("erro_sell", error, false);
        }
    } else if (tipo == "F" || tipo == "f") {
        bool closed = false;
        try {
            closed = m_corretora->close_position(id.get<std::int64_t>());
        } catch (const std::exception& error) {
            failed("erro_sell", error, true);
            return;
        }
        if (!closed) {
            const std::lock_guard lock(m_mutex);
            record.result = "erro_sell";
            record.profit = Number(0);
            return;
        }
        try {
            const FlaggedReply position = m_corretora->get_position(id.get<std::int64_t>());
            classify(record, numberFrom(position.value.at("position").at("pnl_realized_enrolled")), false);
        } catch (const std::exception& error) {
            failed("erro", error, false);
        }
    }
}

} // namespace robo
