/*
 * Runs scheduled signals through the whole order step with `work`, against a mocked broker facade
 * and a fake clock, and checks what is left in the row's status, the log, the counters and the
 * gain. A usual case sets the options, queues settlement profits, schedules a record and works it;
 * the mocks note each default digital order and answer its settlement from the queue. State is
 * global and shared between the rows of a table, so a row begins with `restart()` and only then
 * sets options, gains or timed callbacks. Times are on 2020-10-05: the first order leaves at
 * 09:59:58 and its option expires at 10:01.
 */
#include "funcoes/ErrorFiles.h"
#include "globais/GlobalConfig.h"
#include "globais/SignalRecordOperations.h"
#include "robot/execution/OrderExecution.h"

#include "ExecutionFixture.h"

#include <deque>

namespace robo::test {
namespace {

using ::testing::_;
using ::testing::Return;

// Digital results handed out in order, and every digital order's amount and
// fake time of arrival at the broker.
class OrderStep : public ExecutionFixture
{
public:
    // Profits for the coming settlements, taken from the front: negative is a loss, zero a draw,
    // positive a win. Once the queue is empty each further settlement is a win of 0.87, so a chain
    // of repeats comes to an end by itself.
    std::deque<Number> results;
    // Filled only by the digital action installed in SetUp. A test that installs its own
    // `buy_digital_spot` action has to count its sends itself, as this stays empty there.
    std::vector<double> amounts;
    std::vector<std::string> placedAt;
    // Run as each settlement is read, before it is handed back.
    std::function<void()> on_settle;

    // The base set-up runs first because the actions below are installed on its `facade`. They are
    // defaults only: gmock uses the newest matching ON_CALL, so a test replaces one by installing
    // its own afterwards.
    void SetUp() override
    {
        ExecutionFixture::SetUp();
        ON_CALL(*facade, buy_digital_spot(_, _, _, _))
            .WillByDefault([this](const std::string&, double amount, auto&&...) {
                // Recorded before the reply is built, so the size already includes this order: the
                // first one gets id 203, the second 204, and no two orders of a case share an id.
                amounts.push_back(amount);
                placedAt.push_back(order_sent_at());
                return FlaggedReply { true, FacadeJson(202 + static_cast<int>(amounts.size())) };
            });
        ON_CALL(*facade, await_digital_settlement(_, _)).WillByDefault([this](std::int64_t, auto) {
            // Runs before a profit is picked, which lets a test press stop at the very moment a
            // result is being read and still have that result handed back.
            if (on_settle) {
                on_settle();
            }
            // Copied out of the queue before the pop below, which would otherwise destroy the
            // value still to be returned.
            const Number profit = results.empty() ? Number(0.87) : results.front();
            if (!results.empty()) {
                results.pop_front();
            }
            return DigitalWinResult { true, profit };
        });
    }

    // Runs `f` once the fake time reaches hh:mm:ss, on whichever wait passes it.
    void at(int hour, int minute, int second, std::function<void()> f)
    {
        // The clock takes an offset from its present time, not a time of day: from 09:59:00, a
        // callback for 09:59:40 is set 40 s ahead. In a table, call this after `restart()`, which
        // moves the clock back.
        const double left
            = epoch_from_local(make_datetime(2020, 10, 5, hour, minute, second)) - Clock::instance().epoch_seconds();
        clock.clock().at(
            std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(left)), std::move(f));
    }

    // A fresh case of a table: state, clock, reports and placements as at the start.
    void restart()
    {
        // Mock actions are not reinstalled here, so an ON_CALL made by one row is still in force
        // in the next rows unless they replace it. Tables that override actions depend on the
        // order of their rows for this reason.
        resetRobotState();
        clock.clock().set(Clock::WallTime {}
            + std::chrono::duration_cast<Clock::WallTime::duration>(std::chrono::duration<double>(epochAt(9, 59, 0))));
        // The fixture and the run must hold the same recorder. Changing only one of the two would
        // leave the run reporting into the previous row's recorder.
        reporter = std::make_shared<RecordingReporter>();
        run->reporter = reporter;
        amounts.clear();
        placedAt.clear();
        results.clear();
        // Dropped so that a hook set by an earlier row cannot press stop in this one.
        on_settle = nullptr;
    }

    // Turns the fixed entry off, then one model on. Other models switched on earlier are left as
    // they are, which is why some loops switch theirs off again at the end of a row.
    void modelOnly(std::string_view section, std::string_view option)
    {
        set("gerenciamento", "entrada_fixa", false);
        set(section, option, true);
    }
};

// Follows one winning digital order from the wait to the booking and pins every log line in order,
// so a new, missing or moved message fails here first.
TEST_F(OrderStep, AFirstEntryIsPlacedAtItsMomentAndBooked)
{
    // A value different from the 100.0 expected at the end, so that the last check proves the
    // balance was refreshed after the order and not just left alone.
    globais().saldo_atual.store(Number(55.5));
    const auto record = schedule(0);
    work(record);
    // Two seconds ahead of 10:00, the start of the one-minute option that expires at 10:01.
    EXPECT_EQ(placedAt, std::vector<std::string> { "09:59:58.000000" });
    EXPECT_EQ(amounts, std::vector<double> { 1.0 });
    EXPECT_EQ(logs(),
        (std::vector<std::string> {
            "Número: 1 | Par: EURUSD | Digital Aberto.",
            "Número: 1 | Par: EURUSD | Payout: 87.",
            "Número: 1 | Esperando Horário.",
            "Número: 1 | Fazendo Entrada.",
            "Número: 1 | Ordem Executada Com Sucesso.",
            "Número: 1 | 1° Entrada | Resultado Win | Lucro: 0.87",
        }));
    EXPECT_EQ(situacao(record), "Win 1° Entrada.");
    // `cancelled` is true for a won signal as well: it marks a row as closed, not as failed.
    EXPECT_TRUE(cancelled(record));
    EXPECT_EQ(globais().wins.load(), 1);
    EXPECT_EQ(globais().ganho.get(), Number(0.87));
    EXPECT_EQ(record->ganho, Number(0.87));
    EXPECT_EQ(globais().saldo_atual.get(), Number(100.0));
    // The order has to leave the count of those awaiting a result once it is booked, since a stop
    // waits for that count.
    EXPECT_EQ(orders_awaiting_result(), 0);
}

// Checks the stake of the first order under each money management model, and whether it had to be
// lifted to the broker's minimum.
TEST_F(OrderStep, EachModelSizesTheEntry)
{
    struct Case
    {
        const char* name;
        std::function<void(OrderStep&)> setup;
        double amount;
        // Needed because the first two rows both place 1.0: one reaches it by its own percentage,
        // the other is lifted to it, and only the log line tells them apart.
        bool raised; // the minimum message
    };
    const std::vector<Case> cases {
        { "fixed percentage of the bank", [](OrderStep&) {}, 1.0, false },
        { "fixed percentage below the minimum", [](OrderStep& f) { f.set("gerenciamento", "banca", 150.0); }, 1.0,
            true },
        { "fixed value in any letter case",
            [](OrderStep& f) {
                // Odd capitals on purpose: the option has to be matched without regard to letter
                // case, or the 2.5 below would not be the stake.
                f.set("gerenciamento", "tipo", "vALOR");
                f.set("gerenciamento", "1_entrada", 2.5);
            },
            2.5, false },
        { "martingale first entry",
            [](OrderStep& f) {
                f.modelOnly("gale", "gale");
                f.set("gale", "tipo", "Valor");
                f.set("gale", "1_entrada", 3.0);
            },
            3.0, false },
        { "soros first level",
            [](OrderStep& f) {
                f.modelOnly("soros", "soros");
                // Under soros this setting is not the stake itself: 2.0 here leads to an order of
                // 4.0.
                f.set("soros", "1_entrada", 2.0);
            },
            4.0, false },
        { "sorosgale first entry",
            [](OrderStep& f) {
                f.modelOnly("sorosgale", "sorosgale");
                // The stake follows the bank here: 3.0 out of 600 is half a percent, the same
                // share as the 4.0 out of 800 in the `sorosgale2` row.
                f.set("gerenciamento", "banca", 600.0);
            },
            3.0, false },
        { "sorosgale2 first entry",
            [](OrderStep& f) {
                f.modelOnly("sorosgale", "sorosgale2");
                f.set("gerenciamento", "banca", 800.0);
            },
            4.0, false },
        { "manual shared tree",
            [](OrderStep& f) {
                f.modelOnly("manual", "manual");
                f.set("manual", "entrada_valor", 1.5);
                // The shared tree is replaced while holding `globais().lock`. The section's values
                // are set before it is built, so the tree finds the 1.5 whenever it reads its
                // source.
                const std::lock_guard lock(globais().lock);
                globais().manual_obj = std::make_shared<GerenManual>(manual_section_source());
            },
            1.5, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        amounts.clear();
        // Comes after `restart()` and before `schedule`, so the options are in place by the time
        // the record is made and worked.
        c.setup(*this);
        work(schedule(0));
        EXPECT_EQ(amounts, std::vector<double> { c.amount });
        const auto all = logs();
        const bool raised = std::find(all.begin(), all.end(),
                                "Número: 1 | Valor de entrada é menor que o minimo: $1. | Entrando Com o Minimo.")
            != all.end();
        EXPECT_EQ(raised, c.raised);
    }
}

// The pre stop loss asks whether losing the coming order would bring the gain to the stop loss.
// The limit counts as reached: from -8.0, a stake of 2.0 would end at -10.0 and is held back,
// while 1.99 would end at -9.99 and is sent.
TEST_F(OrderStep, PreStopLossFiresAtItsEdge)
{
    set("gerenciamento", "tipo", "Valor");
    for (const auto& [amount, fires] : std::vector<std::pair<double, bool>> { { 2.0, true }, { 1.99, false } }) {
        restart();
        set("gerenciamento", "tipo", "Valor");
        set("gerenciamento", "1_entrada", amount);
        // Stored after `restart()`, which resets the shared state, and before the signal is
        // worked, because the check reads the gain ahead of the order.
        globais().ganho.store(Number(-8.0));
        const auto record = schedule(0);
        work(record);
        EXPECT_EQ(globais().pre_stop_loss.load(), fires) << amount;
        // When the check fires no order may leave at all; when it does not, the order has to be
        // there.
        EXPECT_EQ(amounts.empty(), fires) << amount;
        if (fires) {
            EXPECT_EQ(situacao(record), "Cancelado: PRE STOP LOSS");
        }
    }
}

// Covers the ways in which a signal can end after its entry: the status of the row, the last log
// line and the counters must agree, and the row is closed in each of them.
TEST_F(OrderStep, OutcomesShowCountAndClose)
{
    struct Case
    {
        const char* name;
        std::function<void(OrderStep&)> setup;
        std::string situacao, lastLog;
        int wins, hits;
    };
    // The order of the rows matters. Loss and draw come first because they need the settlement
    // action from SetUp, which the third row replaces for the rest of the table; the later rows
    // end without a settlement, so the replacement does not touch them.
    const std::vector<Case> cases {
        { "loss", [](OrderStep& f) { f.results = { Number(-1.0) }; }, "Loss 1° Entrada.",
            "Número: 1 | 1° Entrada | Resultado Loss | Lucro: -1.0", 0, 1 },
        { "draw under fixed entry counts as a hit", [](OrderStep& f) { f.results = { Number(0) }; },
            "Equal 1° Entrada.", "Número: 1 | 1° Entrada | Resultado Equal | Lucro: 0", 0, 1 },
        { "no result from the broker",
            [](OrderStep& f) {
                // The order was taken but no settlement could be read. It counts neither as a win
                // nor as a hit, since its outcome is unknown.
                ON_CALL(*f.facade, await_digital_settlement(_, _))
                    .WillByDefault(Return(DigitalWinResult { false, {} }));
            },
            "Erro Resultado 1° Entrada.", "Número: 1 | 1° Entrada | Erro Resultado", 0, 0 },
        { "refused for the whole window",
            [](OrderStep& f) {
                // Both kinds of order have to refuse. With only the digital one refused, the
                // worker would go on to the binary one and might have it taken.
                ON_CALL(*f.facade, buy_digital_spot(_, _, _, _))
                    .WillByDefault(Return(FlaggedReply { false, FacadeJson("x") }));
                ON_CALL(*f.facade, buy(_, _, _, _)).WillByDefault(Return(BinaryBuyResult { false, nullptr, {}, {} }));
            },
            "Ordem Recusada Pela Corretora.", "Número: 1 | Ordem Recusada Pela Corretora.", 0, 0 },
        { "no answer, and the broker's books do not show the order",
            [](OrderStep& f) {
                // The last `true` marks a send without an answer. That differs from a refusal,
                // because the order may stand at the broker, so the worker looks in the books
                // before it decides.
                ON_CALL(*f.facade, buy_digital_spot(_, _, _, _))
                    .WillByDefault(Return(FlaggedReply { false, nullptr, true }));
                // An empty list says that the books were read and hold no such option, which is
                // not the same as an optional without a value.
                ON_CALL(*f.facade, placed_options(_, _)).WillByDefault(Return(std::vector<BrokerOption> {}));
            },
            "Ordem Sem Resposta Da Corretora.", "Número: 1 | Ordem Sem Resposta Da Corretora.", 0, 0 },
        { "given up before sending, no request id being free: neither refused nor unanswered",
            [](OrderStep& f) {
                // Success is false here just as for a refusal, and a reason is given too; the
                // `not_sent` flag alone leads to the separate status.
                FlaggedReply unsent { false, FacadeJson("buy not sent: no request id free") };
                unsent.not_sent = true;
                ON_CALL(*f.facade, buy_digital_spot(_, _, _, _)).WillByDefault(Return(unsent));
                BinaryBuyResult unsentBinary { false, FacadeJson("buy not sent: no request id free"), {}, {} };
                // Set on the binary reply as well, so that the outcome is the same whichever
                // letter the worker tries.
                unsentBinary.not_sent = true;
                ON_CALL(*f.facade, buy(_, _, _, _)).WillByDefault(Return(unsentBinary));
                // Asking the books would treat it as an order that may stand at the broker.
                EXPECT_CALL(*f.facade, placed_options(_, _)).Times(0);
            },
            "Ordem Não Enviada.", "Número: 1 | Ordem Não Enviada.", 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        c.setup(*this);
        const auto record = schedule(0);
        work(record);
        EXPECT_EQ(situacao(record), c.situacao);
        // A row left open would be taken up by the stop's cancel-all, so even a signal without any
        // result has to be closed here.
        EXPECT_TRUE(cancelled(record));
        // An ASSERT, because `back()` on an empty list on the next line would be undefined
        // behaviour.
        ASSERT_FALSE(logs().empty());
        EXPECT_EQ(logs().back(), c.lastLog);
        EXPECT_EQ(globais().wins.load(), c.wins);
        EXPECT_EQ(globais().hits.load(), c.hits);
    }
}

// A repeated send after a missing answer could place the order twice. The worker has to stop
// sending, find the option in the broker's books and carry on with the id found there.
TEST_F(OrderStep, AnUnansweredOrderIsNeverSentAgainAndIsBookedWhenTheBooksShowIt)
{
    // Counts digital and binary sends together, so a total of 1 rules out both the other letter
    // and another pass.
    int attempts = 0;
    ON_CALL(*facade, buy_digital_spot(_, _, _, _)).WillByDefault([&](auto&&...) {
        ++attempts;
        return FlaggedReply { false, nullptr, true };
    });
    ON_CALL(*facade, buy(_, _, _, _)).WillByDefault([&](auto&&...) {
        ++attempts;
        return BinaryBuyResult { false, nullptr, {}, {}, true };
    });
    // The broker took it: its books list the option under the id the answer would have carried.
    ON_CALL(*facade, placed_options('D', _)).WillByDefault([](char, std::chrono::duration<double>) {
        // Asset, direction, amount, expiry and duration repeat those of the order sent, so that
        // the listed option can be recognised as that order.
        BrokerOption taken;
        taken.id = 777;
        taken.active = "EURUSD";
        taken.action = "call";
        taken.amount = 1.0;
        taken.expiry = epochAt(10, 1);
        taken.duration = 1;
        // Taken when the books are read, so the option appears to have been opened at the present
        // fake time.
        taken.opened_at = Clock::instance().epoch_seconds();
        return std::optional<std::vector<BrokerOption>>(std::vector<BrokerOption> { taken });
    });
    // Keeps the id whose settlement is awaited. As the send returned none, 777 can only have come
    // from the books.
    std::int64_t readId = 0;
    ON_CALL(*facade, await_digital_settlement(_, _)).WillByDefault([&](std::int64_t id, auto) {
        readId = id;
        return DigitalWinResult { true, Number(0.87) };
    });
    const auto record = schedule(0);
    work(record);
    EXPECT_EQ(attempts, 1) << "no other letter, no further pass";
    EXPECT_EQ(readId, 777);
    EXPECT_EQ(situacao(record), "Win 1° Entrada.");
    EXPECT_EQ(globais().wins.load(), 1);
}

// Kept back by the facade (the broker's clock would move its expiry): nothing
// was sent, no other letter or pass is tried, and the signal ends saying why,
// never as refused nor as without an answer.
TEST_F(OrderStep, AnOrderKeptBackForItsExpiryEndsTheSignalAtOnceSayingWhy)
{
    int attempts = 0;
    // The return type is spelled out because the body only throws: it would be deduced as void,
    // which does not fit what the mock has to return.
    ON_CALL(*facade, buy_digital_spot(_, _, _, _)).WillByDefault([&](auto&&...) -> FlaggedReply {
        ++attempts;
        throw ExpiryMismatchError("order not sent");
    });
    ON_CALL(*facade, buy(_, _, _, _)).WillByDefault([&](auto&&...) -> BinaryBuyResult {
        ++attempts;
        throw ExpiryMismatchError("order not sent");
    });
    // Nothing left for the broker, so there is nothing to look up. A look would mean the order was
    // being treated as one that may stand there.
    EXPECT_CALL(*facade, placed_options(_, _)).Times(0);
    const auto record = schedule(0);
    work(record);
    EXPECT_EQ(attempts, 1);
    EXPECT_EQ(situacao(record), "Ordem Não Enviada: Horário Da Corretora Divergente.");
    EXPECT_TRUE(cancelled(record));
    const auto lines = logs();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Número: 1 | Ordem Não Enviada: Horário Da Corretora Divergente."),
        lines.end());
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "Número: 1 | Ordem Recusada Pela Corretora."), lines.end());
}

TEST_F(OrderStep, ARefusedOrderIsRetriedWithAPauseUntilTheWindowCloses)
{
    // Shared by both actions below, so each pass of the worker adds two: one digital send and one
    // binary.
    int attempts = 0;
    ON_CALL(*facade, buy_digital_spot(_, _, _, _)).WillByDefault([&](auto&&...) {
        ++attempts;
        return FlaggedReply { false, FacadeJson("x") };
    });
    ON_CALL(*facade, buy(_, _, _, _)).WillByDefault([&](auto&&...) {
        ++attempts;
        return BinaryBuyResult { false, nullptr, {}, {} };
    });
    work(schedule(0));
    // Two attempts a pass (digital, then binary), a pass every quarter second.
    EXPECT_GE(attempts, 70);
    // Four passes a second over the ten-second window make about 40 passes, or 80 sends. The
    // ceiling leaves room for two more passes and would be broken at once if the pause between
    // passes were lost.
    EXPECT_LE(attempts, 84);
    const auto lines = orderLog();
    // The log shows the order in which the letters are tried. A refused letter goes to the back: D
    // refused gives B, D, then B refused gives D, B, and the next pass begins with digital again.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "['B', 'D']"), lines.end()) << "first pass: digital refused";
    EXPECT_NE(std::find(lines.begin(), lines.end(), "['D', 'B']"), lines.end());
}

// The order window's ten seconds and the result's margin past the expiry, at
// their edges: what the broker gives just inside a bound is taken, just
// outside it is not.
TEST_F(OrderStep, TheOrderWindowAndTheResultMarginTakeWhatComesJustInsideTheirBounds)
{
    // The window opens at 09:59:58 and closes at 10:00:08. The first row's order is taken from
    // 10:00:07.5 on, the second row's only from 10:00:08.5, when no pass is left to send it.
    const double moment = static_cast<double>(epochAt(9, 59, 58));
    const double expiry = static_cast<double>(epochAt(10, 1));
    // The result margin is 60 s past the expiry; the wait for the settlement's push lasts
    // until it, between the looks at the broker's books.
    const struct
    {
        const char* what;
        double takenFrom; // the broker takes the order from this moment on
        double settledAt; // and settles it then
        const char* situacao;
    } cases[] = {
        { "taken 9.5 s into the window", moment + 9.5, expiry, "Win 1° Entrada." },
        { "taken 10.5 s into the window", moment + 10.5, expiry, "Ordem Recusada Pela Corretora." },
        { "settled a second before the margin", moment, expiry + 59, "Win 1° Entrada." },
        { "settled a second past the margin", moment, expiry + 61, "Erro Resultado 1° Entrada." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        ON_CALL(*facade, buy_digital_spot(_, _, _, _)).WillByDefault([&](auto&&...) {
            // The answer depends on the fake time of each send, so the worker's own retries decide
            // whether one of them falls inside the window.
            return Clock::instance().epoch_seconds() >= c.takenFrom ? FlaggedReply { true, FacadeJson(303) }
                                                                    : FlaggedReply { false, FacadeJson("x") };
        });
        // Keeps binary out of the way, so that only the moment of the digital order decides the
        // row.
        ON_CALL(*facade, buy(_, _, _, _)).WillByDefault(Return(BinaryBuyResult { false, nullptr }));
        // A wait for the settlement ends with it once it comes within the wait's limit.
        ON_CALL(*facade, await_digital_settlement(_, _)).WillByDefault([&](std::int64_t, auto limit) {
            const double now = Clock::instance().epoch_seconds();
            // One wait may be shorter than the time still to go. With 59 s left and a limit of 20
            // s, it sleeps the 20 s and reports nothing; a later wait that reaches the moment
            // sleeps just the rest and reports the result.
            const bool comes = c.settledAt <= now + limit.count();
            // The fake time has to move here as a real wait would take it, or the worker would not
            // get any nearer to its margin. The `max` covers a settlement that is already past,
            // which needs no sleep.
            Clock::instance().sleep_for(std::chrono::duration_cast<Clock::Duration>(
                std::chrono::duration<double>(comes ? std::max(0.0, c.settledAt - now) : limit.count())));
            // The profit is filled in either way; the first member alone says whether a settlement
            // came.
            return DigitalWinResult { comes, Number(0.87) };
        });
        const auto record = schedule(0);
        work(record);
        EXPECT_EQ(situacao(record), c.situacao);
    }
}

// Parar is pressed inside the first send, which is then refused. The worker has to notice it
// before the other letter and before the next pass, leaving the status as it was and the row open.
TEST_F(OrderStep, TheStopButtonEndsTheRetriesOfARefusedOrder)
{
    int attempts = 0;
    ON_CALL(*facade, buy_digital_spot(_, _, _, _)).WillByDefault([&](auto&&...) {
        ++attempts;
        globais().parar_aplicativo = true;
        return FlaggedReply { false, FacadeJson("x") };
    });
    const auto record = schedule(0);
    work(record);
    EXPECT_EQ(attempts, 1);
    EXPECT_EQ(situacao(record), "Fazendo Entrada.");
    EXPECT_FALSE(cancelled(record)) << "the run's stop gives it its status";
}

// A loss moves on to a larger stake, while a draw repeats the same step with the same stake. The
// whole chain is then booked as one signal.
TEST_F(OrderStep, MartingaleRepeatsAfterALossAndADraw)
{
    modelOnly("gale", "gale");
    set("gale", "quant_de_gales", 2);
    // The last is the honest gain of its stake, 2.15, at the payout of 87.
    results = { Number(-1.0), Number(0), Number(1.87) };
    const auto record = schedule(0);
    work(record);
    // An ASSERT, because the lines below index three amounts.
    ASSERT_EQ(amounts.size(), 3u) << ::testing::PrintToString(logs());
    EXPECT_EQ(amounts[1], amounts[2]) << "a draw repeats the same amount";
    EXPECT_GT(amounts[1], amounts[0]);
    // Each further order leaves two seconds before the expiry of the one before it, one minute
    // apart, so the chain runs over consecutive candles.
    EXPECT_EQ(placedAt, (std::vector<std::string> { "09:59:58.000000", "10:00:58.000000", "10:01:58.000000" }));
    std::vector<std::string> outcomes;
    for (const auto& line : logs()) {
        // Leaves only the lines that report an outcome, so the check does not depend on the
        // waiting and sending messages between them.
        if (line.find("Resultado") != std::string::npos) {
            outcomes.push_back(line);
        }
    }
    EXPECT_EQ(outcomes,
        (std::vector<std::string> { "Número: 1 | 1° Entrada | Resultado Loss | Lucro: -1.0",
            "Número: 1 | Gale: 1 | Resultado Equal | Lucro: 0", "Número: 1 | Gale: 1 | Resultado Win | Lucro: 1.87" }));
    // Only the end of the chain is counted: its first loss does not add a hit.
    EXPECT_EQ(globais().wins.load(), 1);
    EXPECT_EQ(globais().hits.load(), 0);
    // The gains of all three steps added up: -1.0 + 0 + 1.87 = 0.87.
    EXPECT_EQ(record->ganho, Number(0.87));
    EXPECT_EQ(situacao(record), "Win Gale: 1.");
}

// A draw may repeat without limit. If each repeat called itself, this many would nest ten thousand
// calls deep and could exhaust the stack.
TEST_F(OrderStep, DrawsInARowAreALoopNotARecursion)
{
    modelOnly("gale", "gale");
    // The 10000 draws empty the queue, and the default win then ends the chain: 10001 orders,
    // nearly seven days of fake time at one a minute.
    results.assign(10000, Number(0));
    const auto record = schedule(0);
    work(record);
    EXPECT_EQ(amounts.size(), 10001u);
    EXPECT_EQ(globais().wins.load(), 1);
}

// With gale on but no steps allowed, the first loss is already the last step, so it has to close
// the row and count as a hit without a second order.
TEST_F(OrderStep, ZeroMartingaleStepsCloseALossAsALoss)
{
    modelOnly("gale", "gale");
    set("gale", "quant_de_gales", 0);
    results = { Number(-1.0) };
    const auto record = schedule(0);
    work(record);
    EXPECT_EQ(amounts.size(), 1u);
    EXPECT_TRUE(cancelled(record));
    EXPECT_EQ(globais().hits.load(), 1);
}

// A balance that cannot be read must not undo the booking: the old 55.5 stays in place and the win
// is still counted.
TEST_F(OrderStep, AMissingBalanceKeepsTheLastOneAndTheOrderIsBooked)
{
    globais().saldo_atual.store(Number(55.5));
    ON_CALL(*facade, get_balance()).WillByDefault(Return(std::nullopt));
    const auto record = schedule(0);
    work(record);
    EXPECT_EQ(situacao(record), "Win 1° Entrada.");
    EXPECT_EQ(globais().saldo_atual.get(), Number(55.5));
    EXPECT_EQ(globais().wins.load(), 1);
}

// The wait for 09:59:58 has to watch the stops as it goes. Each row trips one at 09:59:40, when
// the checks before the wait have already passed.
TEST_F(OrderStep, StopsInTheEntryWaitEndTheSignalBeforeTheOrder)
{
    struct Case
    {
        const char* name;
        std::function<void()> stop;
        std::string situacao;
    };
    const std::vector<Case> cases {
        { "stop button: silent, noticed within a second", [] { globais().parar_aplicativo = true; },
            "Esperando Horário." },
        { "stop win", [] { globais().ganho.store(Number(10.0)); }, "Cancelado: STOP WIN Atingido." },
        { "stop loss", [] { globais().ganho.store(Number(-10.5)); }, "Cancelado: STOP LOSS Atingido." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        // Set after `restart()`, and before `work`, whose waits carry the fake time past this
        // moment.
        at(9, 59, 40, c.stop);
        const auto record = schedule(0);
        work(record);
        EXPECT_TRUE(amounts.empty());
        EXPECT_EQ(situacao(record), c.situacao);
        // Bounds the reaction to one second. A single long sleep up to 09:59:58 would also send no
        // order, but would fail here.
        EXPECT_LE(Clock::instance().epoch_seconds(), epoch_from_local(make_datetime(2020, 10, 5, 9, 59, 41)));
    }
}

// Stopping forbids further steps but does not abandon an order already sent. A loss or draw that
// would otherwise have led to another order becomes the final result and counts as one hit.
TEST_F(OrderStep, AnOrderPlacedBeforeTheStopIsStillReadAndBookedAndItsSignalCountedOnce)
{
    const struct
    {
        const char* section;
        Number profit;
        int wins, hits;
    } cases[] = {
        { "gale", Number(-1.0), 0, 1 },
        { "gale", Number(0), 0, 1 },
        { "sorosgale", Number(-1.0), 0, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.section) + " " + c.profit.str());
        restart();
        modelOnly(c.section, c.section);
        results = { c.profit };
        // Falls between the send at 09:59:58 and the expiry at 10:01, while the result is awaited.
        at(10, 0, 10, [] { globais().parar_aplicativo = true; });
        const auto record = schedule(0);
        work(record);
        EXPECT_EQ(amounts.size(), 1u) << "no further step after the stop";
        EXPECT_TRUE(cancelled(record));
        // The money of the order is booked in spite of the stop: -1.0 for a loss, 0 for a draw.
        EXPECT_EQ(globais().ganho.get(), c.profit);
        EXPECT_EQ(globais().wins.load(), c.wins);
        EXPECT_EQ(globais().hits.load(), c.hits);
        set(c.section, c.section, false);
    }
}

// An order sent without an answer, Parar pressed as it leaves: the order counts
// among those a stop waits for from before its send, through the first look for
// it (inside the send) and its search, until it is booked.
TEST_F(OrderStep, AnOrderCountsAsAwaitingFromBeforeItsSendThroughItsFirstLookAndItsSearch)
{
    std::vector<int> counted; // orders awaiting a result at the send and at each look at the books
    // Sampled inside the send, where a count of 1 proves that the order was registered before the
    // request left and not after its reply.
    ON_CALL(*facade, buy_digital_spot(_, _, _, _)).WillByDefault([&](auto&&...) {
        counted.push_back(orders_awaiting_result());
        // From here on the stop is requested, so everything that follows, the search included, has
        // to finish with the flag set.
        globais().parar_aplicativo = true;
        return FlaggedReply { false, nullptr, true };
    });
    int looks = 0;
    ON_CALL(*facade, placed_options('D', _)).WillByDefault([&](char, std::chrono::duration<double>) {
        counted.push_back(orders_awaiting_result());
        std::vector<BrokerOption> listed;
        // The first look finds nothing yet; the search's next one finds the option.
        if (++looks > 1) {
            BrokerOption taken;
            taken.id = 778;
            taken.active = "EURUSD";
            taken.action = "call";
            taken.amount = 1.0;
            taken.expiry = epochAt(10, 1);
            taken.duration = 1;
            // The moment of the send, not of the look: the option is found only on a later look,
            // when the clock may have moved on.
            taken.opened_at = static_cast<double>(epochAt(9, 59, 58));
            listed.push_back(taken);
        }
        return std::optional<std::vector<BrokerOption>>(listed);
    });
    const auto record = schedule(0);
    work(record);
    ASSERT_GE(looks, 2);
    // Every sample has to be 1, whatever their number. The check on `looks` above keeps an empty
    // list from passing unnoticed.
    EXPECT_EQ(counted, std::vector<int>(counted.size(), 1));
    EXPECT_EQ(situacao(record), "Win 1° Entrada.");
    EXPECT_TRUE(cancelled(record));
    EXPECT_EQ(globais().wins.load(), 1);
    EXPECT_EQ(orders_awaiting_result(), 0);
}

// A stop seen only once the order was read, or in the further step's wait: the
// chain ends with the step read, its row closed and its result counted, never
// left open for the stop's cancel-all; no further order leaves.
TEST_F(OrderStep, AGaleChainTheStopCutsAfterItsReadingIsClosedAndCountedByThatStep)
{
    // Both setups use this, so it stands outside the loop and outlives every callback that holds
    // it.
    const auto stop = [] { globais().parar_aplicativo = true; };
    const struct
    {
        const char* what;
        std::function<void(OrderStep&)> setup;
    } cases[] = {
        { "while the settlement is awaited", [&](OrderStep& f) { f.on_settle = stop; } },
        { "in the further step's entry wait",
            [&](OrderStep& f) {
                // Read 5 s before the expiry, the next order leaves 2 s before it.
                f.set("resultado", "delay", 5);
                // With a delay of 5 the loss is read at 10:00:55 and the next order would leave at
                // 10:00:58, so 10:00:56 lands inside the further step's wait.
                f.at(10, 0, 56, stop);
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        modelOnly("gale", "gale");
        results = { Number(-1.0) };
        // Has to follow `restart()`, which clears `on_settle` and sets the clock that the timed
        // stop is measured from.
        c.setup(*this);
        const auto record = schedule(0);
        work(record);
        EXPECT_EQ(amounts.size(), 1u);
        // The row names the step that was read, not the gale step that was about to begin.
        EXPECT_EQ(situacao(record), "Loss 1° Entrada.");
        EXPECT_TRUE(cancelled(record));
        EXPECT_EQ(globais().hits.load(), 1);
        EXPECT_EQ(globais().ganho.get(), Number(-1.0));
        EXPECT_EQ(orders_awaiting_result(), 0);
        set("gale", "gale", false);
    }
}

// A worker can outlive its run while it awaits a result. Once a new generation has begun, its late
// win must not reach the new run's rows, counters or gain.
TEST_F(OrderStep, AWorkerOfAStoppedRunNeverWritesIntoTheNextRun)
{
    const auto record = schedule(0);
    SignalRecordPtr next;
    // Runs inside the old worker's own wait: its order is out, the state is reset and a new run
    // begins before the result arrives.
    at(10, 0, 10, [&] {
        resetRobotState();
        begin_run_generation();
        next = schedule(0);
    });
    work(record);
    // Null unless the callback ran, so this also proves that the change of run took place during
    // the wait.
    ASSERT_TRUE(next);
    EXPECT_EQ(situacao(next), "Aguardando Horário...");
    EXPECT_FALSE(cancelled(next));
    EXPECT_EQ(globais().wins.load(), 0);
    EXPECT_EQ(globais().ganho.get(), Number(0));
}

// The fixed entry under which the order was sent is switched off while its result is awaited. The
// signal then ends with an error instead of being booked under another model.
TEST_F(OrderStep, AModelSwitchedMidSignalEndsItWithAnErrorEntry)
{
    ON_CALL(*facade, await_digital_settlement(_, _)).WillByDefault([](std::int64_t, auto) {
        set("gerenciamento", "entrada_fixa", false);
        set("manual", "manual", true);
        return DigitalWinResult { true, Number(0.87) };
    });
    const auto record = schedule(0);
    work(record);
    EXPECT_EQ(situacao(record), "Cancelado: Sem Conexão Com a Corretora.");
    // The row carries only the general connection text; the cause, naming the manual model, is
    // written to the error file in the test's directory.
    EXPECT_NE(TempDir::read(dir / "error_init.txt").find("manual model"), std::string::npos) << TempDir::read(
        dir / "error_init.txt") << "\n" << ::testing::PrintToString(logs());
}

// The live one-second candles the broker has sent by the present fake time:
// the close moves from 1.0 to 1.2 at 10:00:58.
std::map<std::int64_t, FacadeJson> candlesUpToNow()
{
    // Two seconds before the expiry at 10:01. The price changes exactly here, so a reading even
    // one second too early gives 1.0 instead of 1.2.
    const std::int64_t threshold = ExecutionFixture::epochAt(10, 0, 58);
    std::map<std::int64_t, FacadeJson> seen;
    const auto now = static_cast<std::int64_t>(Clock::instance().epoch_seconds());
    // Stops at the present second, so no candle from the future is shown: before 10:00:55 the map
    // is empty, at 10:00:57 it holds three closes of 1.0, and from 10:00:58 on it also has 1.2.
    for (std::int64_t from = threshold - 3; from <= std::min(now, threshold + 3); ++from) {
        seen[from] = FacadeJson { { "close", from < threshold ? 1.0 : 1.2 } };
    }
    return seen;
}

TEST_F(OrderStep, ResultByRateReadsTheCandleAtTheDelayBeforeExpiry)
{
    set("resultado", "tipo", "TAXA");
    // The function itself is handed over, not a finished map, so that a later read sees the
    // candles that have arrived since.
    extras->candles = candlesUpToNow;
    const auto record = schedule(0);
    work(record);
    const auto all = logs();
    EXPECT_NE(std::find(all.begin(), all.end(), "Número: 1 | Price( 1.105 x 1.2 )."), all.end());
    EXPECT_EQ(situacao(record), "Win 1° Entrada.");
    EXPECT_EQ(globais().ganho.get(), Number(0.87));
    // Every candle stream that was started for the signal has to be stopped again by the time it
    // ends.
    EXPECT_TRUE(extras->balanced());
}

// Without extras of its own the worker reads the live candles and the smallest
// amount through the session's trading interface, so the result by rate runs
// over whatever facade the session was made with, this test double included.
TEST_F(OrderStep, ResultByRateRunsOverTheSessionsOwnFacade)
{
    // Has to happen before `work`, so that the worker finds no extras and turns to the session's
    // facade for candles and minimum amount.
    run->extras.reset();
    set("resultado", "tipo", "TAXA");
    struct Streams
    {
        std::mutex mutex;
        std::condition_variable changed;
        int starts = 0;
        int stops = 0;
    };
    // Shared: the last stop runs on the run's threads.
    auto streams = std::make_shared<Streams>();
    // Captures the shared pointer by value, so the counters live for as long as the mock actions
    // that use them.
    ON_CALL(*facade, start_live_candles(_, _, _)).WillByDefault([streams](auto&&...) {
        const std::lock_guard lock(streams->mutex);
        ++streams->starts;
    });
    ON_CALL(*facade, stop_live_candles(_, _)).WillByDefault([streams](auto&&...) {
        const std::lock_guard lock(streams->mutex);
        ++streams->stops;
        streams->changed.notify_all();
    });
    ON_CALL(*facade, live_candles(_, _)).WillByDefault([](auto&&...) { return candlesUpToNow(); });
    ON_CALL(*facade, minimum_amount()).WillByDefault(Return(1));
    const auto record = schedule(0);
    work(record);
    const auto all = logs();
    EXPECT_NE(std::find(all.begin(), all.end(), "Número: 1 | Price( 1.105 x 1.2 )."), all.end());
    EXPECT_EQ(situacao(record), "Win 1° Entrada.");
    // The last stop may come after `work` has returned, on another thread. This wait runs on real
    // time, up to five seconds, because the fake clock does not drive a condition variable.
    std::unique_lock lock(streams->mutex);
    EXPECT_TRUE(
        streams->changed.wait_for(lock, std::chrono::seconds(5), [&] { return streams->starts == streams->stops; }));
    // Without this, zero starts and zero stops would also satisfy the wait above.
    EXPECT_GE(streams->starts, 1);
}

// With no candle to compare, the rate shows as None and the result is taken from the broker's
// settlement instead, so the signal still ends as a win.
TEST_F(OrderStep, ResultByRateWithoutCandlesAsksTheBroker)
{
    set("resultado", "tipo", "taxa");
    const auto record = schedule(0);
    work(record);
    const auto all = logs();
    const auto price = std::find(all.begin(), all.end(), "Número: 1 | Price( 1.105 x None ).");
    // An ASSERT, because the next line reads the entry after the one found.
    ASSERT_NE(price, all.end());
    EXPECT_EQ(*(price + 1), "Número: 1 | 1° Entrada | Erro Resultado | Pegando Pela Corretora");
    EXPECT_EQ(situacao(record), "Win 1° Entrada.");
    EXPECT_GE(extras->starts(), 2) << "the data wait restarts a silent stream";
    EXPECT_TRUE(extras->balanced());
}

} // namespace
} // namespace robo::test
