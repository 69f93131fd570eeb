#include "globais/SignalRecordOperations.h"
#include "robot/control/ButtonActions.h"
#include "robot/execution/Mt4MarketCaches.h"
#include "robot/execution/OrderExecution.h"

#include "ExecutionFixture.h"

#include <deque>

namespace robo::test {
namespace {

using ::testing::_;

// Whether and when a signal's order leaves, through the real worker (lead,
// pre-checks, entry wait, order window, steps) on the fake clock; judged by
// the orders the scripted broker received.
class SendOrCancel : public ExecutionFixture
{
public:
    struct Received
    {
        char kind = 0;
        std::string at; // fake time at which it reached the broker
    };
    std::vector<Received> received;
    std::deque<Number> results;
    // Run as each settlement is read, before it is handed back.
    std::function<void()> on_settle;

    void SetUp() override
    {
        ExecutionFixture::SetUp();
        script();
    }

    void script()
    {
        ON_CALL(*facade, buy_digital_spot(_, _, _, _)).WillByDefault([this](auto&&...) {
            received.push_back({ 'D', order_sent_at() });
            return FlaggedReply { true, FacadeJson(400 + static_cast<int>(received.size())) };
        });
        ON_CALL(*facade, buy(_, _, _, _))
            .WillByDefault([this](double, const std::string&, const std::string&, int duration) {
                received.push_back({ 'B', order_sent_at() });
                // The expiry the order asked for, as the broker answers it.
                const auto expiry = static_cast<std::int64_t>(*session->expiry_if_sent_now("B", duration, false));
                return BinaryBuyResult { true, FacadeJson(500 + static_cast<int>(received.size())), 1.105, expiry };
            });
        ON_CALL(*facade, await_digital_settlement(_, _)).WillByDefault([this](std::int64_t, auto) {
            return DigitalWinResult { true, nextResult() };
        });
        ON_CALL(*facade, await_binary_settlement(_, _, _)).WillByDefault([this](auto&&...) {
            const Number profit = nextResult();
            const double value = profit.as_double();
            return BinaryWinResult { value > 0 ? "win" : (value < 0 ? "loose" : "equal"), profit };
        });
    }

    Number nextResult()
    {
        if (on_settle) {
            on_settle();
        }
        const Number profit = results.empty() ? Number(0.87) : results.front();
        if (!results.empty()) {
            results.pop_front();
        }
        return profit;
    }

    // Runs `f` once the fake time reaches hh:mm:ss plus `fraction` of a second.
    void at(int hour, int minute, int second, double fraction, std::function<void()> f)
    {
        const double left = epoch_from_local(make_datetime(2020, 10, 5, hour, minute, second)) + fraction
            - Clock::instance().epoch_seconds();
        clock.clock().at(
            std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(left)), std::move(f));
    }

    // A fresh case of a table: state, clock, reports and orders as at the start.
    void restart(ListLayout layout = ListLayout::Standard)
    {
        resetRobotState();
        clock.clock().set(Clock::WallTime {}
            + std::chrono::duration_cast<Clock::WallTime::duration>(std::chrono::duration<double>(epochAt(9, 59, 0))));
        reporter = std::make_shared<RecordingReporter>();
        run->reporter = reporter;
        run->layout = layout;
        received.clear();
        results.clear();
        on_settle = nullptr;
        globais().cancel_arm.store({});
        if (layout == ListLayout::Mt4) {
            globais().payout.store(PayoutCache { { "digital", {} }, { "turbo", {} }, { "binary", {} } });
            ASSERT_TRUE(payout_update(session->corretora()));
            ASSERT_TRUE(abertos_get());
        }
    }

    // The user's double-click on the row, twice, as the window calls it.
    void doubleClickTwice(int number)
    {
        RunEnvironment env;
        env.reporter = reporter;
        cancelar_sinal_table(env, number, 0);
        cancelar_sinal_table(env, number, 0);
    }

    bool logged(const std::string& line) const
    {
        const auto all = logs();
        return std::find(all.begin(), all.end(), line) != all.end();
    }

    void modelOnly(std::string_view section, std::string_view option)
    {
        set("gerenciamento", "entrada_fixa", false);
        set(section, option, true);
    }
};

// The order moment is 09:59:58 (the signal at 10:00, two seconds of delay).
TEST_F(SendOrCancel, ACancelBeforeTheSendSendsNothingInEitherLayout)
{
    const struct
    {
        const char* what;
        int second;
        double fraction;
    } cases[] = {
        { "20 s before the moment", 38, 0.0 },
        { "5 s before the moment", 53, 0.0 },
        { "0.5 s before the moment", 57, 0.5 },
    };
    for (const ListLayout layout : { ListLayout::Standard, ListLayout::Mt4 }) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (layout == ListLayout::Mt4 ? " (MT4)" : " (standard)"));
            restart(layout);
            at(9, 59, c.second, c.fraction, [this] { doubleClickTwice(0); });
            const auto record = schedule(0);
            work(record);
            EXPECT_TRUE(received.empty());
            EXPECT_EQ(situacao(record), "Cancelado Pelo Usuário.");
            EXPECT_TRUE(cancelled(record));
            EXPECT_TRUE(logged("Número: 1 | Cancelado Pelo Usuário."));
            EXPECT_FALSE(logged("Número: 1 | Fazendo Entrada.")) << ::testing::PrintToString(logs());
            EXPECT_EQ(globais().wins.load() + globais().hits.load(), 0);
            EXPECT_EQ(orders_awaiting_result(), 0);
        }
    }
}

// A cancel while the worker checks the asset and its payout: the worker's
// later statuses never write over the cancel's, and nothing leaves.
TEST_F(SendOrCancel, ACancelDuringThePreChecksKeepsItsRowAndSendsNothing)
{
    ON_CALL(*facade, get_digital_current_profit(_, _)).WillByDefault([this](auto&&...) {
        doubleClickTwice(0);
        return std::optional<double>(87.0);
    });
    const auto record = schedule(0);
    work(record);
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(situacao(record), "Cancelado Pelo Usuário.");
}

// The MT4 worker takes its amount after the entry wait, just before the send:
// a cancel there is the last one that can still hold the order back.
TEST_F(SendOrCancel, AnMt4CancelWhileTheAmountIsTakenSendsNothing)
{
    restart(ListLayout::Mt4);
    bool clicked = false;
    extras->on_minimum = [&] {
        if (!clicked) {
            clicked = true;
            doubleClickTwice(0);
        }
    };
    const auto record = schedule(0);
    work(record);
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(situacao(record), "Cancelado Pelo Usuário.");
}

// Once the order has left the cancel cannot take it back: it says so, and the
// order's result is booked, counted and shown.
TEST_F(SendOrCancel, ACancelAfterTheSendIsRefusedAndTheResultBooked)
{
    for (const ListLayout layout : { ListLayout::Standard, ListLayout::Mt4 }) {
        SCOPED_TRACE(layout == ListLayout::Mt4 ? "MT4" : "standard");
        restart(layout);
        at(10, 0, 10, 0.0, [this] { doubleClickTwice(0); });
        const auto record = schedule(0);
        work(record);
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0].at, "09:59:58.000000");
        EXPECT_TRUE(logged("Número: 1 | Ordem Já Enviada: Não Pode Ser Cancelada."));
        EXPECT_FALSE(logged("Número: 1 | Cancelado Pelo Usuário."));
        EXPECT_EQ(situacao(record), "Win 1° Entrada.");
        EXPECT_EQ(globais().wins.load(), 1);
        EXPECT_EQ(globais().ganho.get(), Number(0.87));
        EXPECT_EQ(orders_awaiting_result(), 0);
    }
}

// A cancel while a step of a chain is open, or in the wait for the next step:
// that step is booked and counted, the signal ends with it, and no further
// order leaves.
TEST_F(SendOrCancel, ACancelDuringAChainEndsItAfterTheStepInFlight)
{
    const struct
    {
        const char* what;
        const char* section;
        const char* option;
        std::function<void(SendOrCancel&)> when;
    } cases[] = {
        { "martingale, while the first result is awaited", "gale", "gale",
            [](SendOrCancel& f) { f.on_settle = [&f] { f.doubleClickTwice(0); }; } },
        { "martingale, in the further step's entry wait", "gale", "gale",
            [](SendOrCancel& f) {
                // Read 5 s before the expiry, the further order would leave 2 s before it.
                f.set("resultado", "delay", 5);
                f.at(10, 0, 56, 0.0, [&f] { f.doubleClickTwice(0); });
            } },
        { "sorosgale, while the first result is awaited", "sorosgale", "sorosgale",
            [](SendOrCancel& f) {
                f.set("gerenciamento", "banca", 600.0);
                f.on_settle = [&f] { f.doubleClickTwice(0); };
            } },
    };
    for (const ListLayout layout : { ListLayout::Standard, ListLayout::Mt4 }) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (layout == ListLayout::Mt4 ? " (MT4)" : " (standard)"));
            restart(layout);
            modelOnly(c.section, c.option);
            results = { Number(-1.0) };
            c.when(*this);
            const auto record = schedule(0);
            work(record);
            EXPECT_EQ(received.size(), 1u) << ::testing::PrintToString(logs());
            EXPECT_TRUE(logged("Número: 1 | Ordem Já Enviada: Não Pode Ser Cancelada."));
            EXPECT_EQ(situacao(record), "Loss 1° Entrada.");
            EXPECT_TRUE(cancelled(record));
            EXPECT_EQ(globais().hits.load(), 1);
            EXPECT_EQ(globais().wins.load(), 0);
            EXPECT_LT(globais().ganho.get().as_double(), 0);
            EXPECT_EQ(orders_awaiting_result(), 0);
            set(c.section, c.option, false);
            set("gerenciamento", "entrada_fixa", true);
        }
    }
}

// Whatever else ends a further step before its order leaves (pre stop loss
// set by another signal, the stop win reached, the stop button), the step
// before, whose order stood at the broker, ends the signal: shown, closed and
// counted, never a cancelled row.
TEST_F(SendOrCancel, AFurtherStepEndedBeforeItsSendLeavesTheSignalToTheStepBefore)
{
    const struct
    {
        const char* what;
        std::function<void()> end;
    } cases[] = {
        { "pre stop loss", [] { globais().pre_stop_loss = true; } },
        { "stop win", [] { globais().ganho.store(Number(10.0)); } },
        { "stop button", [] { globais().parar_aplicativo = true; } },
    };
    for (const ListLayout layout : { ListLayout::Standard, ListLayout::Mt4 }) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (layout == ListLayout::Mt4 ? " (MT4)" : " (standard)"));
            restart(layout);
            modelOnly("gale", "gale");
            results = { Number(-1.0) };
            // Read 5 s before the expiry, the further order would leave 2 s before it.
            set("resultado", "delay", 5);
            at(10, 0, 56, 0.0, c.end);
            const auto record = schedule(0);
            work(record);
            EXPECT_EQ(received.size(), 1u);
            EXPECT_EQ(situacao(record), "Loss 1° Entrada.");
            EXPECT_TRUE(cancelled(record));
            EXPECT_EQ(globais().hits.load(), 1);
            EXPECT_EQ(orders_awaiting_result(), 0);
            set("gale", "gale", false);
            set("gerenciamento", "entrada_fixa", true);
        }
    }
}

// The overlap cancel of another signal reaches a waiting worker as the user's
// does: before the send nothing leaves; after it the row is its worker's and
// the chain ends after the step in flight.
TEST_F(SendOrCancel, AnOverlapCancelHoldsBackAWaitingOrderAndSparesASentOne)
{
    const auto overlap = [] {
        SignalRecord later;
        later.datetime = "10:01:00 05/10/2020";
        later.expiracao = "10:02:00 05/10/2020";
        cancelar_por_data(later, "Sobreposto.");
    };
    {
        SCOPED_TRACE("in the entry wait");
        restart();
        at(9, 59, 40, 0.0, overlap);
        const auto record = schedule(0);
        work(record);
        EXPECT_TRUE(received.empty());
        EXPECT_EQ(situacao(record), "Cancelado: Sobreposto.");
    }
    {
        SCOPED_TRACE("while a martingale step is open");
        restart();
        modelOnly("gale", "gale");
        results = { Number(-1.0) };
        on_settle = overlap;
        const auto record = schedule(0);
        work(record);
        EXPECT_EQ(received.size(), 1u);
        EXPECT_EQ(situacao(record), "Loss 1° Entrada.");
        EXPECT_EQ(globais().hits.load(), 1);
    }
}

// The option types an order may be sent as, by the configured choice.
struct OptionKind
{
    const char* select_type;
    char kind;
};
constexpr OptionKind kKinds[] = { { "Digital", 'D' }, { "Binária", 'B' } };

class LateOrder : public SendOrCancel
{
public:
    void restartAs(const OptionKind& option, ListLayout layout = ListLayout::Standard)
    {
        restart(layout);
        set("preop", "select_type", option.select_type);
    }

    void setClock(int hour, int minute, int second)
    {
        clock.clock().set(Clock::WallTime {}
            + std::chrono::duration_cast<Clock::WallTime::duration>(
                std::chrono::duration<double>(epochAt(hour, minute, second))));
    }

    // Each settlement comes at the given fake time (and the last one for the rest).
    void settleAt(std::vector<std::int64_t> moments)
    {
        auto settle = [moments, next = std::size_t { 0 }]() mutable {
            const std::int64_t when = moments[std::min(next++, moments.size() - 1)];
            const double left = static_cast<double>(when) - Clock::instance().epoch_seconds();
            if (left > 0) {
                Clock::instance().sleep_for(
                    std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(left)));
            }
        };
        on_settle = settle;
    }

    void expectPassed(
        const SignalRecordPtr& record, const std::string& situacaoShown = "Cancelado: Horário Do Sinal Já Passou.")
    {
        EXPECT_TRUE(logged("Número: 1 | Cancelado: Horário Do Sinal Já Passou.")) << ::testing::PrintToString(logs());
        EXPECT_EQ(situacao(record), situacaoShown);
        EXPECT_TRUE(cancelled(record));
        EXPECT_EQ(orders_awaiting_result(), 0);
    }
};

// A worker that starts late (the moment at 09:59:58) waits its lead only until
// its moment, and the order leaves at it.
TEST_F(LateOrder, TheLeadWaitNeverRunsPastTheMoment)
{
    setClock(9, 59, 50);
    const auto record = schedule(0);
    work(record);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].at, "09:59:58.000000");
    EXPECT_EQ(situacao(record), "Win 1° Entrada.");
}

TEST_F(LateOrder, AClockMovedThreeMinutesOnDuringTheWaitSendsNothing)
{
    for (const ListLayout layout : { ListLayout::Standard, ListLayout::Mt4 }) {
        for (const OptionKind& option : kKinds) {
            SCOPED_TRACE(std::string(option.select_type) + (layout == ListLayout::Mt4 ? " (MT4)" : " (standard)"));
            restartAs(option, layout);
            at(9, 59, 40, 0.0, [this] { setClock(10, 2, 40); });
            const auto record = schedule(0);
            work(record);
            EXPECT_TRUE(received.empty());
            expectPassed(record);
            EXPECT_EQ(globais().wins.load() + globais().hits.load(), 0);
        }
    }
}

// The window reached some seconds after the moment (slow checks, a late
// start): an order that still gets its signal's expiry leaves; one second
// past the point where the expiry moves, none does.
TEST_F(LateOrder, AnOrderLeavesLateOnlyWhileItKeepsItsExpiry)
{
    const struct
    {
        const char* what;
        int timeframe;
        char kind; // 0: both kinds
        int minute, second; // when the worker starts, the signal being at 10:00
        bool sent;
    } cases[] = {
        { "1 minute, 5 s late", 1, 0, 0, 5, true },
        { "1 minute, 1 s before the expiry moves", 1, 0, 0, 29, true },
        { "1 minute, as the expiry moves", 1, 0, 0, 30, false },
        { "5 minutes, 1 s before the expiry moves", 5, 0, 4, 29, true },
        { "5 minutes, as the expiry moves", 5, 0, 4, 30, false },
        { "2 minutes digital, 1 s before the expiry moves", 2, 'D', 1, 29, true },
        { "2 minutes digital, as the expiry moves", 2, 'D', 1, 30, false },
        { "2 minutes binary, 1 s before the expiry moves", 2, 'B', 0, 30, true },
        { "2 minutes binary, as the expiry moves", 2, 'B', 0, 31, false },
    };
    for (const ListLayout layout : { ListLayout::Standard, ListLayout::Mt4 }) {
        for (const auto& c : cases) {
            for (const OptionKind& option : kKinds) {
                if (c.kind != 0 && c.kind != option.kind) {
                    continue;
                }
                SCOPED_TRACE(std::string(c.what) + ", " + option.select_type
                    + (layout == ListLayout::Mt4 ? " (MT4)" : " (standard)"));
                restartAs(option, layout);
                setClock(10, c.minute, c.second);
                const auto record = schedule(0, "CALL", c.timeframe);
                work(record);
                if (c.sent) {
                    ASSERT_EQ(received.size(), 1u) << ::testing::PrintToString(logs());
                    EXPECT_EQ(received[0].kind, option.kind);
                    EXPECT_EQ(received[0].at.substr(0, 8),
                        format_datetime(make_datetime(2020, 10, 5, 10, c.minute, c.second), "%H:%M:%S"));
                    EXPECT_EQ(situacao(record), "Win 1° Entrada.");
                } else {
                    EXPECT_TRUE(received.empty());
                    expectPassed(record);
                }
            }
        }
    }
}

// A further step's order moment (a martingale step, the manual tree's next
// node) is two seconds before the previous step's expiry, so it always reads
// its result late: a result 3 s after that expiry leaves the step on its own
// expiry; one 70 s after it is a candle too late.
TEST_F(LateOrder, AFurtherStepLeavesOnlyWhileItKeepsItsExpiry)
{
    const struct
    {
        const char* what;
        int minute, second; // the first result comes at 10:mm:ss
        bool sent;
    } cases[] = {
        { "result 3 s after the expiry", 1, 3, true },
        { "result 70 s after the expiry", 2, 10, false },
    };
    const struct
    {
        const char* section;
        const char* won; // the status of a won further step
    } models[] = { { "gale", "Win Gale: 1." }, { "manual", "Win Entrada - Loss." } };
    for (const ListLayout layout : { ListLayout::Standard, ListLayout::Mt4 }) {
        for (const auto& model : models) {
            for (const auto& c : cases) {
                for (const OptionKind& option : kKinds) {
                    SCOPED_TRACE(std::string(model.section) + ", " + c.what + ", " + option.select_type
                        + (layout == ListLayout::Mt4 ? " (MT4)" : " (standard)"));
                    restartAs(option, layout);
                    modelOnly(model.section, model.section);
                    // The manual tree's loss node trades in the same signal.
                    set("manual", "entrada_loss_valor", 2.0);
                    results = { Number(-1.0), Number(1.87) };
                    settleAt({ epochAt(10, c.minute, c.second), epochAt(10, 2, 0) });
                    const auto record = schedule(0);
                    work(record);
                    if (c.sent) {
                        ASSERT_EQ(received.size(), 2u) << ::testing::PrintToString(logs());
                        EXPECT_EQ(received[1].at, "10:01:03.000000");
                        EXPECT_EQ(situacao(record), model.won);
                        EXPECT_EQ(globais().wins.load(), 1);
                    } else {
                        EXPECT_EQ(received.size(), 1u) << ::testing::PrintToString(logs());
                        // The first step's order stood: it ends the signal, shown and counted.
                        expectPassed(record, "Loss 1° Entrada.");
                        EXPECT_EQ(globais().hits.load(), 1);
                        EXPECT_EQ(globais().ganho.get(), Number(-1.0));
                    }
                    set(model.section, model.section, false);
                    set("gerenciamento", "entrada_fixa", true);
                }
            }
        }
    }
}

} // namespace
} // namespace robo::test
