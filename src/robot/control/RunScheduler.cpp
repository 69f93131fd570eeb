#include "robot/control/RunScheduler.h"

#include "brokercon/BrokerSession.h"
#include "globais/Globais.h"
#include "globais/SignalRecordOperations.h"
#include "robot/RunLog.h"
#include "robot/control/CancelRemaining.h"
#include "robot/control/Filing.h"
#include "robot/control/RunConfig.h"
#include "robot/control/RunServices.h"
#include "robot/control/StopRules.h"
#include "robot/execution/OrderExecution.h"
#include "util/Clock.h"
#include "util/DateTime.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <vector>

namespace robo {

namespace {

constexpr std::string_view kParado = "O Robo Foi PARADO.";
constexpr std::string_view kPassed = "Cancelado: Horário Do Sinal Já Passou.";

bool alreadyStarted(const std::string& key)
{
    const auto started = globais().horarios_ja_comecados.snapshot();
    return std::find(started->begin(), started->end(), key) != started->end();
}

void markStarted(const std::string& key)
{
    globais().horarios_ja_comecados.update([&](std::vector<std::string>& started) { started.push_back(key); });
}

// Marks every not yet dispatched record of the slot as dispatched and hands
// them back; none when the minute has no slot.
std::vector<SignalRecordPtr> takeUndispatched(const std::string& key)
{
    Globais& state = globais();
    const std::lock_guard guard(state.lock);
    std::vector<SignalRecordPtr> due;
    if (const auto* slot = state.sinais.find(key)) {
        for (const SignalRecordPtr& record : *slot) {
            if (!record->execute) {
                record->execute = true;
                due.push_back(record);
            }
        }
    }
    return due;
}

// Ends every record of a slot before `first_due` that no worker took and
// nothing cancelled: the loop dispatches only from `first_due` on, so such a
// record would wait for good. Hands back their numbers.
std::vector<int> endPassed(LocalDateTime first_due)
{
    Globais& state = globais();
    const std::lock_guard guard(state.lock);
    std::vector<int> ended;
    const auto open = [](const SignalRecordPtr& record) { return !record->execute && !record->cancel; };
    for (const auto& [key, records] : state.sinais) {
        // The key is read only for a slot that still has an open record.
        if (std::none_of(records.begin(), records.end(), open) || str_to_datetime(key) >= first_due) {
            continue;
        }
        for (const SignalRecordPtr& record : records) {
            if (open(record)) {
                record->situacao = std::string(kPassed);
                record->cancel = true;
                ended.push_back(record->number.value_or(0));
            }
        }
    }
    return ended;
}

bool repeatsAllowedMt4()
{
    const RunConfig config = RunConfig::current();
    return config.flag("gerenciamento", "entrada_fixa") || config.flag("gale", "gale");
}

struct CauseReport
{
    std::string_view label;
    bool success;
};

std::optional<CauseReport> causeReport(StopCause cause)
{
    switch (cause) {
    case StopCause::StopWin:
        return CauseReport { "STOP WIN ATINGIDO.", true };
    case StopCause::PreStopLoss:
        return CauseReport { "PRE STOP LOSS ATINGIDO.", false };
    case StopCause::StopLoss:
        return CauseReport { "STOP LOSS ATINGIDO.", false };
    case StopCause::None:
        break;
    }
    return std::nullopt;
}

} // namespace

std::string slot_key_of(LocalDateTime when)
{
    return format_datetime(floor_to_minute(when));
}

RunScheduler::RunScheduler(RunEnvironment env, std::shared_ptr<RunContext> run, Hooks hooks)
    : m_env(std::move(env))
    , m_run(std::move(run))
    , m_hooks(std::move(hooks))
{
}

void RunScheduler::run_standard()
{
    Clock& clock = Clock::instance();
    while (true) {
        refreshAndStatus();
        const LocalDateTime nextMinute = floor_to_minute(local_now() + std::chrono::minutes(1));
        sweepPassed(nextMinute, false);
        const std::string next = format_datetime(nextMinute);
        if (!alreadyStarted(next)) {
            markStarted(next);
            dispatch(next, false);
        }
        clock.sleep_for(m_env.timing.standard_pass);
        if (stopOrTest()) {
            return;
        }
    }
}

void RunScheduler::run_mt4(const std::string& path, int next_number)
{
    Clock& clock = Clock::instance();
    Mt4ListFile list(path);
    auto refreshed = clock.steady_now();
    while (true) {
        if (clock.steady_now() - refreshed >= m_env.timing.mt4_refresh) {
            refreshAndStatus();
            refreshed = clock.steady_now();
        }
        const int filed = next_number;
        next_number = reler_lista_mt4(list, repeatsAllowedMt4(), next_number);
        const LocalDateTime now = local_now();
        sweepPassed(floor_to_minute(now), next_number != filed);
        const std::string keys[] = { slot_key_of(now), slot_key_of(now + std::chrono::minutes(1)) };
        for (const std::string& key : keys) {
            if (!alreadyStarted(key)) {
                dispatch(key, true);
            }
        }
        if (stopOrTest()) {
            return;
        }
        clock.sleep_for(m_env.timing.mt4_pass);
    }
}

void RunScheduler::refreshAndStatus()
{
    try {
        m_env.reporter->refresh_dados();
        TradingFacade& facade = m_run->corretora->corretora();
        if (!facade.check_connect()) {
            keepReconnecting();
        }
        // Read without waiting: between a drop and the first time message of the
        // next connection the broker's clock is unknown, and the loop must go on.
        if (const std::optional<double> broker = facade.known_server_timestamp()) {
            m_lastBrokerTime = broker;
        }
        m_env.reporter->status(status_line(local_now(), m_lastBrokerTime));
    } catch (const std::exception& error) {
        record_thread_failure("iniciar", error.what());
    } catch (...) {
        record_thread_failure("iniciar", "the status could not be refreshed");
    }
}

void RunScheduler::keepReconnecting()
{
    if (m_reconnecting->exchange(true)) {
        return;
    }
    // On its own thread: a connect may wait out its bounds, and the loop must
    // dispatch the signals due meanwhile.
    const auto reconnect = [session = m_run->corretora, busy = m_reconnecting] {
        Clock& clock = Clock::instance();
        while (!globais().parar_aplicativo) {
            try {
                if (session->checar_login().logged) {
                    break;
                }
            } catch (const std::exception&) {
                // The session has logged the outage; the next try may find the broker.
            }
            clock.sleep_for(BrokerSession::kReconnectPause);
        }
        *busy = false;
    };
    try {
        m_run->threads.start(reconnect);
    } catch (const std::exception& error) {
        *m_reconnecting = false;
        record_thread_failure("reconectar", error.what());
    }
}

std::string status_line(LocalDateTime local, std::optional<double> broker_seconds)
{
    const std::string broker
        = broker_seconds ? format_datetime(local_from_epoch(*broker_seconds), "%H:%M:%S") : std::string("--:--:--");
    return "Hora: " + format_datetime(local, "%H:%M:%S") + " | Corretora: " + broker;
}

void RunScheduler::sweepPassed(LocalDateTime first_due, bool filed)
{
    // The schedule is walked only when a minute may have been skipped: on the
    // first pass, when the clock jumped past a minute (a suspended machine, a
    // clock set forward), and when a re-read list filed records.
    const bool skipped = !m_firstDue || first_due > *m_firstDue + std::chrono::minutes(1);
    if (!m_firstDue || first_due > *m_firstDue) {
        m_firstDue = first_due;
    }
    if (!skipped && !filed) {
        return;
    }
    const std::vector<int> ended = endPassed(first_due);
    for (const int number : ended) {
        log(*m_env.reporter, "Número: " + std::to_string(number + 1) + " | " + std::string(kPassed));
    }
    if (!ended.empty()) {
        m_env.reporter->refresh_dados();
    }
}

void RunScheduler::dispatch(const std::string& key, bool mark_started_per_worker)
{
    // The cancel flag is not looked at: a cancelled record's worker ends
    // without trading.
    for (const SignalRecordPtr& record : takeUndispatched(key)) {
        m_env.services.start_worker(m_run, record);
        if (mark_started_per_worker) {
            markStarted(key);
        }
    }
}

bool RunScheduler::stopOrTest()
{
    if (globais().parar_aplicativo) {
        stopSequence();
        return true;
    }
    if (stop_requested_by(StopLevels::current()) != StopCause::None) {
        m_hooks.parar_button();
    }
    return false;
}

void RunScheduler::stopSequence()
{
    RunReporter& reporter = *m_env.reporter;
    Clock::instance().sleep_for(m_env.timing.stop);
    // An order sent is money at stake, whatever the robot knows of it yet: its
    // worker finds it, reads and books its result (each wait has its own bound)
    // before the run reports that it stopped and the cancel-all touches the rows.
    // Each order counts from just before its send, and a worker that was not
    // counted by now sees the stop before it sends.
    Clock& clock = Clock::instance();
    if (const int open = orders_awaiting_result(); open > 0) {
        if (const std::optional<double> bound = last_result_bound()) {
            log(reporter,
                "Aguardando Resultado De " + std::to_string(open) + " Ordem(ns) Até "
                    + format_datetime(local_from_epoch(*bound), "%H:%M:%S") + ".");
            // Until the last of them is booked, or the bound said plus one reply bound: a
            // search or a result wait begins no look at its bound, so one begun before it
            // ends by then. What is still unknown then is said so, and its worker writes
            // nothing more.
            const auto until = clock.steady_now()
                + std::chrono::duration_cast<Clock::Duration>(
                    std::chrono::duration<double>(std::max(0.0, *bound - clock.epoch_seconds())))
                + m_env.timing.past_bound;
            while (orders_awaiting_result() > 0 && clock.steady_now() < until) {
                clock.sleep_for(std::min<Clock::Duration>(m_env.timing.result_poll, until - clock.steady_now()));
            }
            if (give_up_awaiting_results() > 0) {
                reporter.refresh_dados();
            }
        }
    }
    // An order its worker claimed before the stop gave up is being booked: it is waited for.
    while (orders_awaiting_result() > 0) {
        clock.sleep_for(m_env.timing.result_poll);
    }

    cancelar_restantes(m_run->layout);
    reporter.refresh_dados();
    reporter.status(std::string(kParado));
    log(reporter, kParado);

    constexpr StatusFrame frames[] = { StatusFrame::Login, StatusFrame::Lista, StatusFrame::Config };
    for (StatusFrame frame : frames) {
        show_frame(reporter, frame, std::string(kParado), false, true);
    }
    Clock::instance().sleep_for(m_env.timing.flash);
    for (StatusFrame frame : frames) {
        show_frame(reporter, frame, std::string(kParado), false, false);
    }

    if (const auto cause = causeReport(stop_summary_cause(StopLevels::current()))) {
        const std::string label(cause->label);
        reporter.status(label);
        log(reporter, "O Robo Foi PARADO " + label);
        show_frame(reporter, StatusFrame::Lista, label, cause->success, true);
    }
}

} // namespace robo
