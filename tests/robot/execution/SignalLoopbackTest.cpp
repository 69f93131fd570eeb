/*
 * Runs signals through the real worker against a simulated broker and judges them by the row
 * status, the win and hit counters, the log lines and the orders the broker received. SetUp logs a
 * demo session in and only then installs the fast clock. A test sets its options and the broker's
 * forced outcome first, then schedule() files a record in the shared schedule and trade() works it
 * to its end on the test's own thread. The MT4 test instead runs two workers side by side on one
 * run context. The schedule and the row status are touched under globais().lock, because workers
 * use them too.
 */
#include "brokercon/SessionLoopback.h"
#include "globais/Globais.h"
#include "modulos/LoadList.h"
#include "robot/execution/Mt4MarketCaches.h"
#include "robot/execution/SignalWorker.h"
#include "support/Eventually.h"
#include "support/FastClock.h"
#include "support/RecordingReporter.h"

#include "TradingState.h"

#include <cmath>
#include <fstream>
#include <thread>

namespace robo::test {
namespace {

// One standard-list signal traded end to end with the simulated broker, on a
// clock twenty times faster than real time that the broker shares: the
// worker's 20-second lead, its order moment, the expiry and the result.
class SignalLoopback : public SessionLoopback
{
protected:
    // At 20 a one-minute option lasts three real seconds. A higher factor shortens the tests but
    // leaves less real time for the same work: each real millisecond of delay costs 20 ms on the
    // clock.
    static constexpr double kFactor = 20;

    std::shared_ptr<BrokerSession> m_trading;
    std::shared_ptr<RecordingReporter> m_reporter = std::make_shared<RecordingReporter>();
    // The override stays in force while the optional holds it, so a test can drop it and start the
    // clock again at another moment.
    std::optional<ScopedClockOverride> m_clock;
    // A whole minute, read by schedule() for the record's times; a test that moves it must do so
    // before scheduling.
    LocalDateTime m_signal;

    void SetUp() override
    {
        SessionLoopback::SetUp();
        ASSERT_TRUE(m_sim->market().set_payout("EURUSD", 80, 80, 90));
        reset_trading_state(100.0);
        m_trading = std::make_shared<BrokerSession>(kEmail, kPassword, make_broker_facade);
        ASSERT_TRUE(m_trading->login().logged);
        m_trading->trocar_modo("demo");
        m_trading->set_initial_config();
        m_trading->set_operacao_channel("buy");
        // The signal is a whole minute after a lead of 45 seconds: two real seconds
        // for the pre-checks even on a loaded machine under a sanitizer.
        m_signal = floor_to_minute(local_now()) + std::chrono::minutes(2);
        // The clock only jumps forward, by 15 to 75 seconds. Started at 10:00:20, the signal is at
        // 10:02:00 and the clock begins at 10:01:15, so the order moment at 10:01:58 is 43 clock
        // seconds, or about 2.2 real ones, away.
        m_clock.emplace(fast_clock_from(m_signal - std::chrono::seconds(45), kFactor));
    }

    void TearDown() override
    {
        // Undone in the reverse order of SetUp: normal time returns first, then the session is
        // released, and the simulated broker's fixture goes last.
        m_clock.reset();
        m_trading.reset();
        SessionLoopback::TearDown();
    }

    // Files a one-minute CALL at m_signal and returns the same shared record the schedule holds,
    // so the test sees the status the worker writes.
    SignalRecordPtr schedule()
    {
        auto record = std::make_shared<SignalRecord>();
        record->datetime = format_datetime(m_signal);
        record->datetime_atual = record->datetime;
        record->par = "EURUSD";
        record->hora = format_datetime(m_signal, "%H:%M");
        record->direcao = "CALL";
        record->timeframe = 1;
        record->expiracao = format_datetime(m_signal + std::chrono::minutes(1));
        // Counted from zero; the log lines show it as "Número: 1".
        record->number = 0;
        const std::lock_guard lock(globais().lock);
        globais().sinais[record->datetime].push_back(record);
        return record;
    }

    std::shared_ptr<RunContext> makeRun(ListLayout layout = ListLayout::Standard)
    {
        auto run = std::make_shared<RunContext>();
        run->reporter = m_reporter;
        run->corretora = m_trading;
        // Each call begins a new run generation, so workers that belong to the same run must share
        // one context rather than call this twice.
        run->generation = begin_run_generation();
        run->layout = layout;
        return run;
    }

    // Returns only when the worker has finished, so the checks after it need no waiting.
    void trade(const SignalRecordPtr& record) { run_signal_worker(makeRun(), record); }

    static std::string situacao(const SignalRecordPtr& record)
    {
        const std::lock_guard lock(globais().lock);
        // Returned by value: the copy is made before the lock is released.
        return record->situacao;
    }

    std::vector<std::string> outcomes() const
    {
        std::vector<std::string> lines;
        for (const auto& line : m_reporter->logs()) {
            // A plain text match, so it would also take in "Verificando Resultado Pela
            // Corretora...", the progress line the MT4 test looks for in the full log. The callers
            // count these lines exactly.
            if (line.find("Resultado") != std::string::npos || line.find("Recusada") != std::string::npos) {
                lines.push_back(line);
            }
        }
        return lines;
    }
};

// The order is made ready ahead of its moment, but reaches the broker only then.
TEST_F(SignalLoopback, ASignalIsTradedAtItsMomentAndItsBrokerResultBooked)
{
    m_market->switches().force_outcome("win");
    const auto record = schedule();
    trade(record);
    EXPECT_EQ(situacao(record), "Win 1° Entrada.") << ::testing::PrintToString(m_reporter->logs());
    const double moment = epoch_from_local(m_signal) - 2; // delay_1_entrada
    int orders = 0;
    for (const auto& frame : m_sim->received_frames_at()) {
        // The test does not choose an option type, so either order message counts, and together
        // there must be exactly one.
        if (frame.text.find("binary-options.open-option") != std::string::npos
            || frame.text.find("digital-options.place-digital-option") != std::string::npos) {
            ++orders;
            // Arrival times come from the clock the broker shares with the worker, which is what
            // makes them comparable with the signal's moment.
            EXPECT_GE(std::chrono::duration<double>(frame.arrived.time_since_epoch()).count(), moment)
                << "the order reached the broker before its moment";
        }
    }
    EXPECT_EQ(orders, 1);
    EXPECT_EQ(globais().wins.load(), 1);
    EXPECT_GT(globais().ganho.get().as_double(), 0);
    EXPECT_DOUBLE_EQ(globais().saldo_atual.get().as_double(), amountOf(sim::kPracticeBalance));
}

TEST_F(SignalLoopback, ASignalReadByRateIsBookedFromTheLiveCandle)
{
    globais().configs.set_option("resultado", "tipo", "taxa");
    const auto record = schedule();
    trade(record);
    const auto lines = m_reporter->logs();
    // A price line showing "None" does not count: the rate must really have been read.
    const auto price = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.starts_with("Número: 1 | Price( ") && line.find("None") == std::string::npos;
    });
    EXPECT_NE(price, lines.end()) << ::testing::PrintToString(lines);
    ASSERT_EQ(outcomes().size(), 1u) << ::testing::PrintToString(lines);
    // No outcome is forced here, so the candle decides. A win or a loss adds one to the counters;
    // a draw read by rate is expected to add nothing, unlike the broker-read draw tested below.
    EXPECT_EQ(globais().wins.load() + globais().hits.load(), outcomes()[0].find("Equal") == std::string::npos ? 1 : 0);
}

TEST_F(SignalLoopback, AMartingaleStepFollowsALoss)
{
    // Fixed entry is switched off so that the martingale model is the one that trades. With one
    // further step allowed and both orders forced to lose, the signal ends after the second.
    globais().configs.set_option("gerenciamento", "entrada_fixa", false);
    globais().configs.set_option("gale", "gale", true);
    globais().configs.set_option("gale", "quant_de_gales", 1);
    m_market->switches().force_outcome("loose");
    const auto record = schedule();
    trade(record);
    const auto lines = outcomes();
    ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(m_reporter->logs());
    EXPECT_TRUE(lines[0].starts_with("Número: 1 | 1° Entrada | Resultado Loss | Lucro: -")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("Número: 1 | Gale: 1 | Resultado Loss | Lucro: -")) << lines[1];
    EXPECT_EQ(situacao(record), "Loss Gale: 1.");
    // Two lost orders, but one hit: the chain is counted once, by its last step.
    EXPECT_EQ(globais().hits.load(), 1);
    EXPECT_EQ(globais().wins.load(), 0);
}

TEST_F(SignalLoopback, ADrawUnderFixedEntryIsCountedAsAHit)
{
    // A binary option can end even; a digital one at its strike is lost.
    globais().configs.set_option("preop", "select_type", "Binária");
    m_market->switches().force_outcome("equal");
    const auto record = schedule();
    trade(record);
    const auto lines = outcomes();
    ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(m_reporter->logs());
    EXPECT_TRUE(lines[0].starts_with("Número: 1 | 1° Entrada | Resultado Equal | Lucro: 0")) << lines[0];
    EXPECT_EQ(situacao(record), "Equal 1° Entrada.");
    EXPECT_EQ(globais().hits.load(), 1);
    EXPECT_EQ(globais().ganho.get().as_double(), 0);
}

TEST_F(SignalLoopback, ARefusedSignalIsClosedAsRefused)
{
    m_market->switches().refuse_orders("not enough money");
    const auto record = schedule();
    trade(record);
    // Comparing the whole list also shows that no result line was logged after the refusal.
    EXPECT_EQ(outcomes(), std::vector<std::string> { "Número: 1 | Ordem Recusada Pela Corretora." });
    EXPECT_EQ(situacao(record), "Ordem Recusada Pela Corretora.");
    EXPECT_EQ(globais().wins.load() + globais().hits.load(), 0);
}

// A worker that starts after its signal's moment (a late dispatch, a machine
// suspended): its order leaves while the option it opens keeps the signal's
// expiry, and not at all once it would expire a minute later. Judged by the
// orders the broker received.
TEST_F(SignalLoopback, ALateWorkerSendsOnlyWhileTheOrderKeepsItsExpiry)
{
    m_market->switches().force_outcome("win");
    const struct
    {
        const char* what;
        // Counted from the signal's minute, not from the order moment two seconds before it, so 5
        // means seven seconds after the order was due.
        int late; // seconds past the signal's minute the worker starts
        bool sent;
    } cases[] = {
        { "5 s late, the expiry unchanged", 5, true },
        { "35 s late, the next minute's expiry", 35, false },
    };
    for (const char* select_type : { "Digital", "Binária" }) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", " + select_type);
            globais().configs.set_option("preop", "select_type", select_type);
            // A fresh reporter for each case, picked up by makeRun(), keeps earlier cases out of
            // the logs printed on failure.
            m_reporter = std::make_shared<RecordingReporter>();
            m_signal = floor_to_minute(local_now()) + std::chrono::minutes(2);
            // emplace() would drop the old override only after evaluating its argument; resetting
            // first means the new clock is built with no override installed.
            m_clock.reset();
            // For a signal at 10:02 the cases start at 10:02:05 and 10:02:35. A one-minute
            // option's expiry moves from 10:03 to 10:04 at 10:02:30, so the first case has 25
            // clock seconds, or 1.25 real ones, for everything up to its send, including the wait
            // below.
            m_clock.emplace(fast_clock_from(m_signal + std::chrono::seconds(c.late), kFactor));
            // The broker's clock as the robot reads it has caught up with the jump.
            ASSERT_TRUE(eventually([&] {
                return std::abs(m_trading->corretora().get_server_timestamp() - Clock::instance().epoch_seconds())
                    < 3.0;
            }));
            // One simulator serves all four cases, so each is judged by the orders it adds, not by
            // the total.
            const std::size_t before = m_sim->orders().opened().size();
            const auto record = schedule();
            trade(record);
            const auto opened = m_sim->orders().opened();
            if (c.sent) {
                ASSERT_EQ(opened.size(), before + 1) << ::testing::PrintToString(m_reporter->logs());
                EXPECT_EQ(opened.back().expiry, static_cast<std::int64_t>(epoch_from_local(m_signal) + 60));
                EXPECT_EQ(situacao(record), "Win 1° Entrada.");
            } else {
                EXPECT_EQ(opened.size(), before) << ::testing::PrintToString(m_reporter->logs());
                EXPECT_EQ(situacao(record), "Cancelado: Horário Do Sinal Já Passou.");
            }
            // The finished record is removed before the next case files its own. The win counters
            // are not reset, which is why this test does not check them.
            const std::lock_guard lock(globais().lock);
            globais().sinais = SignalSchedule {};
        }
    }
}

// An MT4 list is re-read while the run goes on: a line appended to the file
// after the first signal started is traded as well, on the market caches.
TEST_F(SignalLoopback, AnMt4SignalAndOneAppendedDuringTheRunAreBothTraded)
{
    m_market->switches().force_outcome("win");
    // Gives the first field of a list line, the signal's time in epoch seconds; the pair,
    // direction and timeframe follow it.
    const auto epochOf
        = [](LocalDateTime when) { return std::to_string(static_cast<long long>(epoch_from_local(when))); };
    const auto list = m_dir / "lista_mt4.txt";
    TempDir::write(list, epochOf(m_signal) + ",EURUSD,call,1\n");
    // The caches must be filled before a worker starts, since the MT4 layout trades on them.
    preencher_caches(m_trading->corretora());
    ASSERT_TRUE(payout_update(m_trading->corretora()));
    ASSERT_TRUE(abertos_get());

    const auto run = makeRun(ListLayout::Mt4);
    const auto file = [](const SignalRecordPtr& record) {
        const std::lock_guard lock(globais().lock);
        globais().sinais[*record->datetime_key].push_back(record);
    };
    const auto first = geralista_mt4(list);
    ASSERT_EQ(first.size(), 1u);
    file(first[0]);
    // A jthread joins when destroyed, so a failed ASSERT that leaves the test early still waits
    // for the worker. It is declared after the run and the list it captures by reference, so both
    // outlive it.
    std::jthread firstWorker([&] { run_signal_worker(run, first[0]); });

    // The temporary stream closes at the end of this statement, so the line is in the file before
    // it is read again.
    std::ofstream(list, std::ios::app) << epochOf(m_signal + std::chrono::minutes(1)) << ",EURUSD,put,1\n";
    const auto reread = geralista_mt4(list);
    ASSERT_EQ(reread.size(), 2u);
    EXPECT_EQ(reread[1]->number, 1);
    // The second reading returns both lines, but only the appended one is filed and worked; filing
    // reread[0] would schedule the first signal twice.
    file(reread[1]);
    run_signal_worker(run, reread[1]);
    // Joined before the checks, as the first worker may still be booking its result.
    firstWorker.join();

    EXPECT_EQ(situacao(first[0]), "Win 1° Entrada.") << ::testing::PrintToString(m_reporter->logs());
    EXPECT_EQ(situacao(reread[1]), "Win 1° Entrada.");
    EXPECT_EQ(globais().wins.load(), 2);
    const auto lines = m_reporter->logs();
    EXPECT_NE(
        std::find(lines.begin(), lines.end(), "Número: 2 | Verificando Resultado Pela Corretora..."), lines.end());
}

} // namespace
} // namespace robo::test
