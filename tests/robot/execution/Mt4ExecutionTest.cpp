/*
 * Exercises signals of the MT4 layout from pre-checks through entry wait, order and result, along
 * with the overlap lock and market caches they rely on. Signals run on the calling test thread
 * against a mocked broker and a fake clock, so send and settlement times can be compared exactly.
 * Mock actions double as hooks: a connection check or a settlement read changes the robot's state
 * at a chosen moment. Configuration, caches, lock and balance live in the process-wide globais(),
 * so they must be reset before a scenario starts. The cache refresh is driven first by direct
 * calls, then by its background threads.
 */
#include "robot/execution/Mt4MarketCaches.h"
#include "robot/execution/OrderExecution.h"
#include "robot/execution/OverlapLock.h"
#include "robot/execution/PreOrder.h"

#include "ExecutionFixture.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace robo::test {
namespace {

using ::testing::_;
using ::testing::Return;
using namespace execution;

// MT4 signals on the scripted facade: the caches are filled once from it, as
// the run start does, and the signals trade in the MT4 phase order.
class Mt4Step : public ExecutionFixture
{
public:
    // Fake send time of each digital order taken by the action in SetUp, oldest first. Its size
    // also numbers the orders: the first gets id 301, the second 302.
    std::vector<std::string> placedAt;

    // The base SetUp has to come first: its login creates the facade, and it creates the run.
    // Until then both pointers are null, and neither the layout nor the mock action could be set.
    void SetUp() override
    {
        ExecutionFixture::SetUp();
        run->layout = ListLayout::Mt4;
        // gmock uses the newest matching default, so this replaces the order action of
        // scriptMarket. A later scriptMarket call replaces it in turn, and placedAt then stops
        // growing.
        ON_CALL(*facade, buy_digital_spot(_, _, _, _)).WillByDefault([this](auto&&...) {
            placedAt.push_back(order_sent_at());
            return FlaggedReply { true, FacadeJson(300 + static_cast<int>(placedAt.size())) };
        });
        fillCaches();
    }

    // The three payout maps are emptied first because a digital payout without a quote keeps its
    // earlier value, which would leak from one scenario into the next. payout_update reads the
    // broker and must precede abertos_get, which takes no session and fails when an open turbo
    // asset has no payout.
    void fillCaches()
    {
        globais().payout.store(PayoutCache { { "digital", {} }, { "turbo", {} }, { "binary", {} } });
        ASSERT_TRUE(payout_update(session->corretora()));
        ASSERT_TRUE(abertos_get());
    }

    // Turns on one sequential model. Fixed entry must go off as well, since under it a signal
    // records itself as holder but never raises the lock's flag.
    void sequential(std::string_view section, std::string_view option)
    {
        set("gerenciamento", "entrada_fixa", false);
        set(section, option, true);
    }

    // Checks the flag and the holder together, because fixed entry can leave a holder recorded
    // with the flag down. The name is read under the mutex that guards it.
    static bool lockFree()
    {
        const std::lock_guard lock(globais().lock);
        return !globais().trava_seguranca && !globais().trava_seguranca_name;
    }
};

TEST_F(Mt4Step, ASignalTradesAtItsMomentOnTheCachesAndTheBrokersExpiry)
{
    set("resultado", "delay", 0);
    // The broker's expiry is a second after the list's: the result is read then.
    ON_CALL(*facade, get_digital_position(_)).WillByDefault([](std::int64_t id) {
        // The broker gives the expiry in milliseconds, hence the factor of 1000 on 10:01:01.
        FacadeJson order { { "id", id }, { "instrument_strike", 1.105 },
            { "instrument_expiration", epochAt(10, 1, 1) * 1000 } };
        return FacadeJson { { "msg", { { "position", { { "orders", FacadeJson::array({ order }) } } } } } };
    });
    double readAt = 0;
    ON_CALL(*facade, await_digital_settlement(_, _)).WillByDefault([&](std::int64_t, auto) {
        readAt = Clock::instance().epoch_seconds();
        return DigitalWinResult { true, Number(0.87) };
    });
    // The caches were filled in SetUp, so the worker has to decide from them; one more read of the
    // open times during the signal fails the test.
    EXPECT_CALL(*facade, get_all_open_time()).Times(0);
    const auto record = schedule(0);
    work(record);
    // With a delay of 0 the order still leaves two seconds ahead of the 10:00:00 signal.
    EXPECT_EQ(placedAt, std::vector<std::string> { "09:59:58.000000" });
    EXPECT_EQ(readAt, static_cast<double>(epochAt(10, 1, 1)));
    // The messages count signals from 1, so record number 0 appears as "Número: 1".
    EXPECT_EQ(logs(),
        (std::vector<std::string> {
            "Número: 1 | Par: EURUSD | Digital Aberto.",
            "Número: 1 | Par: EURUSD | Payout: 87.",
            "Número: 1 | Esperando Horário.",
            "Número: 1 | Fazendo Entrada | Valor: 1.0.",
            "Número: 1 | Ordem Executada Com Sucesso.",
            "Número: 1 | Verificando Resultado Pela Corretora...",
            "Número: 1 | 1° Entrada | Resultado Win | Lucro: 0.87",
        }));
    EXPECT_EQ(situacao(record), "Win 1° Entrada.");
    // After the result both times move on by the one-minute timeframe: the entry from 10:00:00 to
    // 10:01:00, and the expiry from the broker's 10:01:01, not the list's 10:01:00, to 10:02:01.
    EXPECT_EQ(record->datetime_atual, "10:01:00 05/10/2020");
    EXPECT_EQ(record->expiracao, "10:02:01 05/10/2020");
    EXPECT_TRUE(lockFree());
}

// The amount is taken after the entry wait here: a stop that comes while it is
// taken is seen after the order is counted, before the send. So either the stop
// finds the order counted and waits for it, or nothing is sent after the stop.
TEST_F(Mt4Step, AStopThatComesAfterTheEntryWaitSendsNothing)
{
    // The hook runs at each read of the minimum amount, so the time test lets reads before
    // 09:59:57 pass and raises the stop only in one made later.
    extras->on_minimum = [] {
        if (Clock::instance().epoch_seconds() >= static_cast<double>(epochAt(9, 59, 57))) {
            globais().parar_aplicativo = true;
        }
    };
    const auto record = schedule(0);
    work(record);
    // Proves the hook really fired; without it, an order missing for some other reason would look
    // like a pass.
    EXPECT_TRUE(globais().parar_aplicativo) << "the stop came in the amount's read";
    EXPECT_TRUE(placedAt.empty());
    EXPECT_FALSE(cancelled(record)) << "the run's stop gives it its status";
    // The order was already counted when the stop was seen, so the worker has to take it off the
    // count again on this way out.
    EXPECT_EQ(orders_awaiting_result(), 0);
    EXPECT_TRUE(lockFree());
}

// An expiry past the longest signal is a broker's error, not the order's: the
// signal keeps its own, so its result is read then and the worker ends.
TEST_F(Mt4Step, ABrokerExpiryPastTheLongestSignalIsNotTaken)
{
    set("resultado", "delay", 0);
    ON_CALL(*facade, get_digital_position(_)).WillByDefault([](std::int64_t id) {
        // 86400000 ms is one day, so the broker claims 10:01 on 6 October for a one-minute signal.
        FacadeJson order { { "id", id }, { "instrument_strike", 1.105 },
            { "instrument_expiration", epochAt(10, 1) * 1000 + 86400000 } };
        return FacadeJson { { "msg", { { "position", { { "orders", FacadeJson::array({ order }) } } } } } };
    });
    double readAt = 0;
    ON_CALL(*facade, await_digital_settlement(_, _)).WillByDefault([&](std::int64_t, auto) {
        readAt = Clock::instance().epoch_seconds();
        return DigitalWinResult { true, Number(0.87) };
    });
    const auto record = schedule(0);
    work(record);
    // Read at the signal's own 10:01:00. Had the broker's expiry been taken, the worker would have
    // waited a fake day.
    EXPECT_EQ(readAt, static_cast<double>(epochAt(10, 1)));
    EXPECT_EQ(record->expiracao, "10:02:00 05/10/2020"); // its own, moved on a step as every read result's
    EXPECT_EQ(situacao(record), "Win 1° Entrada.");
    const auto lines = orderLog();
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                  [](const std::string& line) { return line.find("beyond the longest signal") != std::string::npos; }),
        lines.end());
}

TEST_F(Mt4Step, ADrawIsBookedAndAManualDrawClosesAtOnce)
{
    set("gerenciamento", "entrada_fixa", false);
    set("manual", "manual", true);
    // Counts settlement reads, not sends. One read shows that no further entry followed the draw.
    int orders = 0;
    ON_CALL(*facade, await_digital_settlement(_, _)).WillByDefault([&](std::int64_t, auto) {
        ++orders;
        return DigitalWinResult { true, Number(0) };
    });
    // Starts away from the broker's 100, so the 100 checked below can only come from a fresh
    // balance read.
    globais().saldo_atual.store(Number(1.0));
    const auto record = schedule(0);
    work(record);
    EXPECT_EQ(orders, 1);
    EXPECT_EQ(situacao(record), "Equal 1° Entrada.");
    EXPECT_TRUE(cancelled(record));
    EXPECT_EQ(globais().saldo_atual.get(), Number(100.0)) << "the balance is read again after a draw";
    EXPECT_EQ(globais().wins + globais().hits, 0);
}

// No second thread is needed: the second signal runs to its end inside the first one's settlement
// call, when the first has sent its order and still holds the lock.
TEST_F(Mt4Step, OverlappingSorosSignalsTradeOneAtATimeAndTheLockIsFreedAfter)
{
    sequential("soros", "soros");
    set("soros", "nivel", 3);
    const auto first = schedule(0);
    const auto second = schedule(1, "PUT", 1, 10, 0);
    // The second signal starts while the first waits for its result.
    ON_CALL(*facade, await_digital_settlement(_, _)).WillByDefault([&](std::int64_t, auto) {
        // Guards against endless nesting. If the second signal did trade, placedAt would hold two
        // entries and its own settlement would not start it again.
        if (placedAt.size() == 1) {
            work(second);
        }
        return DigitalWinResult { true, Number(0.87) };
    });
    work(first);
    EXPECT_EQ(placedAt.size(), 1u);
    EXPECT_EQ(situacao(second), "Cancelado: Sobreposto.");
    EXPECT_EQ(situacao(first), "Win 1° Entrada.");
    EXPECT_TRUE(lockFree());
}

// Each case leaves the worker at a different point: in the entry wait, at the refusal, or after
// the order is placed. A lock left behind would cancel later signals as overlapped, so it must be
// free after each.
TEST_F(Mt4Step, TheHolderFreesTheLockOnEveryWayOut)
{
    struct Case
    {
        const char* name;
        // Runs after the market and caches are back to normal and before the signal is scheduled,
        // so it overrides the defaults for its own case only.
        std::function<void(Mt4Step&)> setup;
        std::string situacao;
    };
    const std::vector<Case> cases {
        { "stop button in the entry wait",
            [](Mt4Step& f) {
                // The connection is checked repeatedly while the worker waits, which makes it a
                // clock-driven hook: checks before 09:59:30 leave the stop down, the first one
                // after raises it.
                ON_CALL(*f.facade, check_connect()).WillByDefault([] {
                    globais().parar_aplicativo = Clock::instance().epoch_seconds() >= epochAt(9, 59, 30);
                    return true;
                });
            },
            "Esperando Horário." },
        { "stop win in the entry wait",
            [](Mt4Step& f) {
                ON_CALL(*f.facade, check_connect()).WillByDefault([] {
                    if (Clock::instance().epoch_seconds() >= epochAt(9, 59, 30)) {
                        // A gain of 10 meets the +10 stop that the reset puts in place.
                        globais().ganho.store(Number(10.0));
                    }
                    return true;
                });
            },
            "Cancelado: STOP WIN Atingido." },
        { "refused order",
            [](Mt4Step& f) {
                // Digital and binary are both refused, so no route to the broker can turn the
                // signal into an accepted order.
                ON_CALL(*f.facade, buy_digital_spot(_, _, _, _))
                    .WillByDefault(Return(FlaggedReply { false, FacadeJson("x") }));
                ON_CALL(*f.facade, buy(_, _, _, _)).WillByDefault(Return(BinaryBuyResult { false, nullptr, {}, {} }));
            },
            "Ordem Recusada Pela Corretora." },
        { "an error after the order",
            [](Mt4Step& f) {
                // By the time the lock is released, the model it was taken under is switched off.
                // The release must therefore go by who holds the lock, not by the current options.
                ON_CALL(*f.facade, await_digital_settlement(_, _))
                    .WillByDefault([](std::int64_t, auto) -> DigitalWinResult {
                        // A form saved now switches the model before the accounting.
                        globais().configs.set_option("sorosgale", "sorosgale2", false);
                        globais().configs.set_option("manual", "manual", true);
                        return DigitalWinResult { true, Number(-1.0) };
                    });
            },
            "Cancelado: Sem Conexão Com a Corretora." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The order of these steps matters. The reset restores default options, so the model is
        // chosen after it; the clock goes back because the previous case moved it on; scriptMarket
        // removes the previous case's mock actions before the caches are read through them.
        resetRobotState();
        clock.clock().set(Clock::WallTime {} + std::chrono::seconds(epochAt(9, 59, 0)));
        sequential("sorosgale", "sorosgale2");
        scriptMarket(*facade);
        fillCaches();
        c.setup(*this);
        const auto record = schedule(0);
        work(record);
        EXPECT_EQ(situacao(record), c.situacao);
        EXPECT_TRUE(lockFree());
    }
}

TEST_F(Mt4Step, PreChecksMeetTheLockInTheirOrder)
{
    struct Case
    {
        const char* name;
        std::function<void(Mt4Step&)> setup;
        std::string situacao;
        std::vector<std::string> logs;
    };
    const std::vector<Case> cases {
        { "lock held by another signal: no message", [](Mt4Step&) {}, "Cancelado: Sobreposto.", {} },
        { "stop win comes before the lock", [](Mt4Step&) { globais().ganho.store(Number(10.0)); },
            "Cancelado: STOP WIN Atingido.", { "Número: 1 | STOP WIN Atingido." } },
        { "the lock comes before the connection",
            [](Mt4Step& f) { ON_CALL(*f.facade, check_connect()).WillByDefault(Return(false)); },
            "Cancelado: Sobreposto.", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetRobotState();
        // A new reporter keeps the previous case's messages out of logs(). The run holds its own
        // pointer and has to be switched too.
        reporter = std::make_shared<RecordingReporter>();
        run->reporter = reporter;
        scriptMarket(*facade);
        c.setup(*this);
        {
            const std::lock_guard lock(globais().lock);
            // Holder 7 is not the signal under test, which has number 0. Fixed entry is still on
            // after the reset, yet a raised flag turns the signal away all the same.
            globais().trava_seguranca = true;
            globais().trava_seguranca_name = 7;
        }
        const auto record = schedule(0);
        // Only the pre-checks run on this job, so no entry wait or order can add messages or
        // sleep.
        SignalJob job(run, record);
        EXPECT_FALSE(pre_checks_pass(job));
        EXPECT_EQ(situacao(record), c.situacao);
        EXPECT_EQ(logs(), c.logs);
        EXPECT_EQ(clock.clock().slept(), Clock::Duration { 0 }) << "no dispatch lead in this layout";
    }
}

TEST_F(Mt4Step, MissingCacheAnswersNeverCancelTheSignal)
{
    // Replaces what SetUp cached with empty answers: no open times, no digital or turbo quotes, no
    // binary profits.
    globais().abertos.store(OpenTimeCache {});
    globais().payout.store(PayoutCache { { "digital", {} }, { "turbo", {} }, { "binary", {} } });
    globais().payout_t_and_b.store(ProfitCache {});
    const auto record = schedule(0);
    SignalJob job(run, record);
    ASSERT_TRUE(pre_checks_pass(job));
    EXPECT_EQ(logs(),
        (std::vector<std::string> {
            "Número: 1 | Par: EURUSD | Não Foi Possivel Verficiar o Ativo.",
            "Número: 1 | Erro ao pegar payouts. | Payout: Dig: 0 e Bin: 0.",
            "Número: 1 | Par: EURUSD | Indefinido Tentando em Digital e Depois Em Binária.",
            "Número: 1 | Par: EURUSD | Payout: 0.",
            "Número: 1 | Par: EURUSD | Sem Payout | Considerando Payout: 80%.",
        }));
    // With nothing known, the type stays "I", meaning digital is tried and then binary, and a
    // payout of 80 is assumed so that the signal can go on.
    EXPECT_EQ(record->tipo_op, "I");
    EXPECT_EQ(record->payout, 80);
}

TEST(OverlapLock, TakeAndTestFollowsTheSequentialModels)
{
    ExecutionFixture::resetRobotState();
    Globais& g = globais();
    const auto use = [&](const char* section, const char* option) {
        g.configs.set_option("gerenciamento", "entrada_fixa", false);
        g.configs.set_option(section, option, true);
    };
    // Fixed entry: the first signal records itself, the flag stays down, others go on.
    EXPECT_EQ(take_and_test(4, 0), LockTake::Proceed);
    EXPECT_FALSE(flag_set());
    EXPECT_EQ(take_and_test(5, 0), LockTake::Proceed);
    release_if_holder(5);
    EXPECT_FALSE(held_by_other(5));
    // Clears the recorded holder so the sequential half starts with a free lock.
    release_if_holder(4);

    use("soros", "soros");
    g.soros_nivel_atual = 2; // above nivel 1: silent end, the lock untouched
    EXPECT_EQ(take_and_test(0, 0), LockTake::SilentEnd);
    EXPECT_FALSE(flag_set());
    g.soros_nivel_atual = 1;
    // The holder is an optional number, so signal 0 must not be mistaken for an empty holder.
    EXPECT_EQ(take_and_test(0, 0), LockTake::Proceed) << "holder 0 is a real holder";
    EXPECT_TRUE(flag_set());
    EXPECT_EQ(take_and_test(1, 0), LockTake::Overlapped);
    EXPECT_TRUE(held_by_other(1));
    EXPECT_FALSE(held_by_other(0));
    release_if_holder(1);
    EXPECT_TRUE(flag_set()) << "only the holder releases";
    release_if_holder(0);
    EXPECT_FALSE(flag_set());
}

// Sixteen threads try at once. None releases inside its thread, since a release would let a later
// racer proceed too and the count could exceed one.
TEST(OverlapLock, ExactlyOneOfManyRacingSignalsHoldsIt)
{
    ExecutionFixture::resetRobotState();
    globais().configs.set_option("gerenciamento", "entrada_fixa", false);
    globais().configs.set_option("sorosgale", "sorosgale2", true);
    std::atomic<int> proceeded { 0 };
    {
        // The inner scope joins the threads when the vector is destroyed, so the count is final
        // before it is checked.
        std::vector<std::jthread> racers;
        for (int n = 0; n < 16; ++n) {
            racers.emplace_back([n, &proceeded] {
                if (take_and_test(n, 0) == LockTake::Proceed) {
                    ++proceeded;
                }
            });
        }
    }
    EXPECT_EQ(proceeded.load(), 1);
    // The winner is unknown, so every number tries to release; only the holder's call has an
    // effect.
    for (int n = 0; n < 16; ++n) {
        release_if_holder(n);
    }
    EXPECT_FALSE(flag_set());
}

TEST_F(ExecutionFixture, MarketCachesRefreshFromTheFacade)
{
    // The fraction is dropped, not rounded: 87.6 becomes 87 and is cached as 0.87, where rounding
    // would give 0.88.
    ON_CALL(*facade, get_digital_current_profit(_, _)).WillByDefault(Return(std::optional<double>(87.6)));
    OpenTimeMap open;
    open["digital"]["GBPUSD"]["open"] = true;
    open["digital"]["EURUSD"]["open"] = true;
    open["digital"]["USDJPY"]["open"] = false;
    open["turbo"]["EURUSD"]["open"] = true;
    ON_CALL(*facade, get_all_open_time()).WillByDefault(Return(open));
    ProfitMap profit;
    // 0.57 * 100 is slightly below 57 in doubles, so truncating it as a percentage would give
    // 0.56. The cache has to keep 0.57.
    profit["EURUSD"]["turbo"] = 0.57;
    ON_CALL(*facade, get_all_profit()).WillByDefault(Return(profit));
    globais().payout.store(PayoutCache { { "digital", {} }, { "turbo", {} }, { "binary", {} } });

    ASSERT_TRUE(payout_update(session->corretora()));
    ASSERT_TRUE(abertos_get());
    const PayoutCache cache = globais().payout.get();
    EXPECT_EQ(cache.at("digital"), (std::map<std::string, double> { { "EURUSD", 0.87 }, { "GBPUSD", 0.87 } }));
    EXPECT_EQ(cache.at("turbo"), (std::map<std::string, double> { { "EURUSD", 0.57 } }));
    // EURUSD is open in both digital and turbo but is listed once; USDJPY is closed and left out.
    EXPECT_EQ(globais().abertos_lista.get(), (std::vector<std::string> { "EURUSD", "GBPUSD" }));

    // A turbo asset without a payout ends the pass, named in the order log;
    // the list stays as it was. So does one whose payout lacks the type.
    open["turbo"]["AUDCAD"]["open"] = true;
    // Return keeps its own copy of the map, so editing the local one changes nothing until the
    // action is set again.
    ON_CALL(*facade, get_all_open_time()).WillByDefault(Return(open));
    ASSERT_TRUE(payout_update(session->corretora()));
    EXPECT_FALSE(abertos_get());
    EXPECT_EQ(globais().abertos_lista.get(), (std::vector<std::string> { "EURUSD", "GBPUSD" }));
    auto lines = orderLog();
    EXPECT_EQ(
        std::vector<std::string>(lines.end() - 2, lines.end()), (std::vector<std::string> { "'AUDCAD'", "--abertos" }));
    // The asset now has a payout entry, but only for binary, so the lookup fails one level deeper
    // and the log names 'turbo' instead of the asset.
    profit["AUDCAD"]["binary"] = 0.8;
    ON_CALL(*facade, get_all_profit()).WillByDefault(Return(profit));
    ASSERT_TRUE(payout_update(session->corretora()));
    EXPECT_FALSE(abertos_get());
    lines = orderLog();
    EXPECT_EQ(
        std::vector<std::string>(lines.end() - 2, lines.end()), (std::vector<std::string> { "'turbo'", "--abertos" }));

    // A failing broker read is a failed pass, written as such.
    ON_CALL(*facade, get_all_open_time()).WillByDefault([]() -> OpenTimeMap { throw FacadeError("offline"); });
    EXPECT_FALSE(payout_update(session->corretora()));
    lines = orderLog();
    EXPECT_EQ(
        std::vector<std::string>(lines.end() - 2, lines.end()), (std::vector<std::string> { "offline", "--payout" }));
}

// A quote of 0.0 counts as no quote. It must not overwrite the cached 0.8, or the asset would
// appear to pay nothing.
TEST_F(ExecutionFixture, DigitalPayoutsWithoutAQuoteKeepTheirEarlierValue)
{
    globais().payout.store(PayoutCache { { "digital", { { "EURUSD", 0.8 } } }, { "turbo", {} }, { "binary", {} } });
    ON_CALL(*facade, get_digital_current_profit(_, _)).WillByDefault(Return(std::optional<double>(0.0)));
    // The slept total accumulates over the clock's life, so only the difference belongs to this
    // refresh.
    const auto before = clock.clock().slept();
    ASSERT_TRUE(payout_update(session->corretora()));
    EXPECT_EQ(globais().payout.get().at("digital").at("EURUSD"), 0.8);
    EXPECT_GE(clock.clock().slept() - before, std::chrono::seconds(5)) << "the quote is polled for 5 seconds";
}

TEST(MarketCaches, RemoveRepetidosSortsAndKeepsEachNameOnce)
{
    EXPECT_EQ(remove_repetidos({ "B", "A", "B" }), (std::vector<std::string> { "A", "B" }));
    EXPECT_TRUE(remove_repetidos({}).empty());
}

TEST_F(ExecutionFixture, CacheThreadsBelongToTheRunAndStopWithIt)
{
    Mt4CacheThreads threads;
    globais().abertos_lista.store({});
    threads.start(run);
    EXPECT_TRUE(threads.running());
    threads.stop();
    EXPECT_FALSE(threads.running());
    // Restarting replaces the pair rather than adding one.
    threads.start(run);
    // Started again without a stop. No stop() follows either, so ending the threads is left to the
    // destructor, which runs before the fixture's members go.
    threads.start(run);
    EXPECT_TRUE(threads.running());
}

TEST_F(ExecutionFixture, CacheThreadsPauseAfterAFailedPass)
{
    std::mutex mutex;
    std::condition_variable enough;
    // Written by the cache threads through the mock action, hence the mutex.
    int passes = 0;
    const auto start = clock.clock().now();
    ON_CALL(*facade, get_all_open_time()).WillByDefault([&]() -> OpenTimeMap {
        {
            const std::lock_guard lock(mutex);
            ++passes;
        }
        enough.notify_all();
        throw FacadeError("offline");
    });
    // Declared after the mutex, condition and counter that its threads use, so it is destroyed
    // before them.
    Mt4CacheThreads threads;
    threads.start(run);
    {
        // Both threads sleep on the one fake clock; wait until it has run for five minutes.
        std::unique_lock lock(mutex);
        // Each failed pass wakes this wait, which then checks the fake clock again. The ten
        // seconds are real time and keep the test from hanging.
        enough.wait_for(
            lock, std::chrono::seconds(10), [&] { return clock.clock().now() - start >= std::chrono::minutes(5); });
    }
    // Stopping first makes it possible to read the counter below without the mutex.
    threads.stop();
    // Taken after the stop, so it covers every counted pass. The bound below allows one pass per
    // full ten fake seconds plus the first: exactly five minutes gives 30 + 1 = 31.
    const auto elapsed = clock.clock().now() - start;
    EXPECT_GE(elapsed, std::chrono::minutes(5));
    EXPECT_GE(passes, 1);
    // Every failed pass is followed by its pause, never by a spin.
    EXPECT_LE(passes, elapsed / std::chrono::seconds(10) + 1);
}

} // namespace
} // namespace robo::test
