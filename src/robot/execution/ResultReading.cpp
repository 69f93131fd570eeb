/*
 * Reads the outcome of an order the broker has accepted and books it. The `resultado` options
 * choose the route: a comparison of candle prices that falls back to the broker, or the broker
 * alone, each after a wait that notes stops without giving up the order. Standard exceptions
 * during the reading end as the "erro" outcome. The claim stands between reading and writing;
 * after it the profit goes to the run's total, then to the record, and last the record's times
 * move on.
 */
#include "robot/execution/ResultReading.h"

#include "brokercon/BrokerSession.h"
#include "globais/Globais.h"
#include "robot/execution/ExecutionConfig.h"
#include "robot/execution/ResultadoCandle.h"
#include "robot/execution/StepPasses.h"
#include "util/Clock.h"
#include "util/DateTime.h"
#include "util/Numbers.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>

namespace robo::execution {

namespace {

using namespace std::chrono_literals;

// Serves as the pace of the passes and as the length of the last stretch, which waitUntil handles
// apart.
constexpr Clock::Duration kResultPoll = 1s;
// The longest a reading gives way to the entries due at its moment.
constexpr Clock::Duration kGiveWay = 1s;

std::string noneOr(const std::optional<double>& value)
{
    return value ? py_repr(*value) : "None";
}

// Empty when the order carries no rate; resultado_candle may then look up the strike of a digital
// option.
std::optional<double> rateOf(const OperationRecord& ordem)
{
    return ordem.taxa ? std::optional<double>(ordem.taxa->as_double()) : std::nullopt;
}

// Two integers stay an integer, so 5 and 3 give 8; one fractional operand makes the sum
// fractional.
Number sum(const Number& a, const Number& b)
{
    if (a.is_int() && b.is_int()) {
        return Number(static_cast<std::int64_t>(a.as_double()) + static_cast<std::int64_t>(b.as_double()));
    }
    return Number(a.as_double() + b.as_double());
}

// Integers pass through as they are, so rounding never changes their kind.
Number rounded(const Number& value)
{
    return value.is_int() ? value : Number(round2(value.as_double()));
}

// The wait before the reading. Stops are noticed on every pass (and logged
// once for a stop level), but the placed order is still read.
void waitUntil(SignalJob& job, double moment, bool& stop_seen)
{
    Clock& clock = Clock::instance();
    bool levelLogged = false;
    StepPasses passes(kResultPoll);
    // A moment already past skips the loop, and `stop_seen` keeps the value the caller gave it.
    while (moment > clock.epoch_seconds()) {
        if (SignalJob::parar()) {
            stop_seen = true;
        } else if (!levelLogged) {
            Globais& state = globais();
            const double ganho = state.ganho.get().as_double();
            // Only logged here: unlike stop_level_reached, the row is not cancelled, because its
            // order is already placed and still needs its result. When both levels match, stop win
            // is the one named.
            const char* reached = ganho >= state.stop_win_valor.get().as_double() ? "STOP WIN Atingido."
                : ganho <= state.stop_loss_valor.get().as_double()                ? "STOP LOSS Atingido."
                                                                                  : nullptr;
            if (reached != nullptr) {
                job.log(job.numero() + reached);
                levelLogged = true;
                stop_seen = true;
            }
        }
        // Stays false when either call throws, so the pass is reported as unconnected.
        bool connected = false;
        try {
            job.session().checar_login();
            connected = job.session().corretora().check_connect();
        } catch (const std::exception&) {
            // The order stands at the broker: a failed reconnect is tried again on the next
            // pass, and the session logs the first failure of the outage.
        }
        passes.passed(connected);
        // Measured after the connection check, which may itself have used up the time; a negative
        // rest then skips the give-way.
        const auto left = std::chrono::duration_cast<Clock::Duration>(
            std::chrono::duration<double>(moment - clock.epoch_seconds()));
        if (left > kResultPoll) {
            // Aims one second short of the moment, so a pass with 3.4 seconds left targets 2.4
            // seconds ahead and the last second goes to the give-way below.
            passes.wait_until(moment - std::chrono::duration<double>(kResultPoll).count());
            continue;
        }
        // The last stretch ends at the moment, or once the entries due then are placed.
        if (left > Clock::Duration::zero()) {
            job.run()->entries.give_way(moment, kGiveWay);
        }
        break;
    }
}

// The broker's answer; an answer that never came (the session's wait is
// bounded) or failed is the error outcome.
Resultado fromBroker(SignalJob& job, double sleep_time)
{
    try {
        const OperationRecordPtr record = job.session().checar_win(job.number(), "buy", sleep_time);
        return { record->result, record->profit };
    } catch (const std::exception& error) {
        BrokerSession::error_log(job.numero() + "Resultado não obtido: " + error.what());
        return { "erro", std::nullopt };
    }
}

// Starts 15 seconds ahead of the candle it needs: with a delay of 5, the wait ends 20 seconds
// before expiry while resultado_candle looks for the candle starting 5 seconds before it. The lead
// leaves time to open the stream and receive data.
Resultado byRate(SignalJob& job, const OperationRecord& ordem, const Number& amount, const std::string& situacao,
    double expiry, bool& stop_seen)
{
    waitUntil(job, expiry - (option_int("resultado", "delay") + 15), stop_seen);
    if (job.layout().announce_result_reading) {
        job.status("Verificando Resultado Por Taxa...");
        job.log(job.numero() + "Verificando Resultado Por Taxa...");
    }
    const CandleResult candle = resultado_candle(job, amount, rateOf(ordem), ordem.id_number);
    job.log(job.numero() + "Price( " + noneOr(rateOf(ordem)) + " x " + noneOr(candle.txclose) + " ).");
    Resultado resultado { result_of_profit(candle.lucro), candle.lucro };
    // Without a usable profit the broker's answer replaces both result and profit, so nothing of
    // the failed comparison is booked.
    if (resultado.result == "erro") {
        job.log(job.numero() + situacao + " | Erro Resultado | Pegando Pela Corretora");
        job.status("Erro Resultado " + situacao + " | Pegando Pela Corretora.");
        resultado = fromBroker(job, 0.5);
    }
    return resultado;
}

// Needs no stream, so it waits up to the delay itself: with a delay of 5, until 5 seconds before
// expiry.
Resultado byBroker(SignalJob& job, double expiry, bool& stop_seen)
{
    waitUntil(job, expiry - option_int("resultado", "delay"), stop_seen);
    if (job.layout().announce_result_reading) {
        job.status("Verificando Resultado Pela Corretora...");
        job.log(job.numero() + "Verificando Resultado Pela Corretora...");
    }
    return fromBroker(job, 1);
}

// An absent balance leaves the stored one as it was. Exceptions pass through, so callers catch
// them to keep a balance failure from ending the booking.
void keepBrokerBalance(SignalJob& job, bool rounded_balance)
{
    if (const std::optional<Number> balance = job.session().corretora().get_balance()) {
        job.set_saldo(rounded_balance ? Number(round2(balance->as_double())) : *balance);
    }
}

void book(SignalJob& job, Resultado& resultado)
{
    // A missing profit is never booked; a zero one only where the layout books draws.
    if (!resultado.profit || (!job.layout().book_draws && resultado.profit->as_double() == 0)) {
        return;
    }
    // Written back into `resultado`, so the run's total, the record and the caller work with the
    // same rounded figure.
    resultado.profit = rounded(*resultado.profit);
    job.add_ganho(*resultado.profit);
    // A failed balance query is only logged; the record must still receive its profit below.
    try {
        keepBrokerBalance(job, false);
    } catch (const std::exception& error) {
        BrokerSession::error_log(error);
    }
    Number ganho;
    {
        const std::lock_guard guard(globais().lock);
        SignalRecord& record = job.record();
        // Accumulates over the signal's steps: a loss of 10 followed by a profit of 18 leaves 8.
        record.ganho = rounded(sum(record.ganho, *resultado.profit));
        ganho = record.ganho;
    }
    // Uses the copy taken under the lock, so the lock is not held during the table change and
    // redraw.
    job.show_ganho(ganho);
}

// Works on the full date, so five minutes after 23:58 falls on the next day at 00:03.
std::string shifted(const std::string& text, int minutes)
{
    return format_datetime(str_to_datetime(text) + std::chrono::minutes(minutes));
}

} // namespace

std::string result_of_profit(const std::optional<Number>& lucro)
{
    // NaN needs its own test: it is neither above nor below zero and would otherwise come out as
    // "equal".
    if (!lucro || std::isnan(lucro->as_double())) {
        return "erro";
    }
    const double value = lucro->as_double();
    return value > 0 ? "win" : (value < 0 ? "loss" : "equal");
}

Resultado read_result(SignalJob& job, const OperationRecord& ordem, const Number& amount, const std::string& situacao,
    bool& stop_seen, const std::function<bool()>& claim)
{
    // Remains the outcome if the reading throws before assigning another.
    Resultado resultado { "erro", std::nullopt };
    try {
        const double expiry = epoch_from_local(str_to_datetime(job.expiracao()));
        // Any text other than "taxa" selects the broker.
        resultado = same_text(option_text("resultado", "tipo"), "taxa")
            ? byRate(job, ordem, amount, situacao, expiry, stop_seen)
            : byBroker(job, expiry, stop_seen);
    } catch (const std::exception& error) {
        // The order stands at the broker; what failed is only our reading.
        BrokerSession::error_log(job.numero() + "Resultado não obtido: " + error.what());
    }
    // The empty result tells the caller that nothing was booked, which differs from "erro", where
    // the read failed but the claim held.
    if (!claim()) {
        return { "", std::nullopt };
    }
    book(job, resultado);
    // Runs after an "erro" too. With a timeframe of 5, times of 10:00 and 10:05 become 10:05 and
    // 10:10.
    job.set_times(shifted(job.datetime_atual(), job.timeframe()), shifted(job.expiracao(), job.timeframe()));
    // Also reached when book returned early, so this layout refreshes its balance even without a
    // booked profit, and the rounded value replaces any stored by book.
    if (job.layout().mt4) {
        try {
            keepBrokerBalance(job, true);
        } catch (const std::exception& error) {
            BrokerSession::error_log(error);
        }
    }
    return resultado;
}

} // namespace robo::execution
