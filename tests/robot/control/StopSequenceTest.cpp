// The stop sequence on the fake clock: how long it gives the workers, that it
// waits for every order sent however late that is, how often it looks, and
// what the window is last drawn with.
#include "robot/control/ControlFixture.h"

#include "globais/SignalRecordOperations.h"
#include "robot/control/RobotControl.h"
#include "robot/execution/OrderExecution.h"

#include <optional>

namespace robo::test {
namespace {

using namespace std::chrono;

constexpr std::string_view kParado = "O Robo Foi PARADO.";
// The scheduler's pass that follows Parar (its frame's flash runs inline here,
// before the clock is read), after which the stop sequence begins.
constexpr double kPass = 2.0;

Clock::Duration after(double seconds)
{
    return duration_cast<Clock::Duration>(duration<double>(seconds));
}

// What the window is drawn with at one redraw the run asks for.
struct Drawn
{
    std::string situacao; // the signal's row
    int wins = 0;
    int hits = 0;
    Number ganho;
};

class StopSequenceTest : public ControlFixture
{
protected:
    StopSequenceTest() { watchReports(); }

    // A fresh reporter that notes every redraw and the moment the run says it stopped.
    void watchReports()
    {
        reporter = std::make_shared<RecordingReporter>();
        drawn.clear();
        stoppedAt.reset();
        reporter->on_report = [this](const std::string& line) {
            if (line == "refresh_dados") {
                drawn.push_back(drawNow());
            } else if (line == "log: " + std::string(kParado)) {
                stoppedAt = clock().epoch_seconds();
            }
        };
    }

    // A list of one signal due a few minutes from the fake clock's present time.
    RunForm soonForm()
    {
        const auto when = floor<minutes>(local_now()) + minutes(3);
        return form(format_datetime(when, "%H:%M") + ";EURUSD;CALL;5\n");
    }

    static std::string rowShown()
    {
        const std::lock_guard guard(globais().lock);
        for (const auto& [key, records] : globais().sinais) {
            for (const auto& record : records) {
                return record->situacao;
            }
        }
        return "(no row)";
    }

    static Drawn drawNow()
    {
        Globais& state = globais();
        return { rowShown(), state.wins.load(), state.hits.load(), state.ganho.get() };
    }

    bool stopped() const
    {
        const auto logs = reporter->logs();
        return std::find(logs.begin(), logs.end(), kParado) != logs.end();
    }

    // Runs `look` once the fake clock is `seconds` past Parar.
    void atAfterParar(double seconds, std::function<void()> look) { clock().at(after(seconds), std::move(look)); }

    std::vector<Drawn> drawn;
    std::optional<double> stoppedAt;
    double pararAt = 0;
};

// The stop gives the workers 15 s before it counts the orders awaiting and
// cancels the rows left: just before, nothing is cancelled and the run has not
// said it stopped; just after, both are done.
TEST_F(StopSequenceTest, TheStopGivesTheWorkersFifteenSecondsBeforeTheCancelAll)
{
    constexpr double kStop = 15.0;
    std::optional<std::pair<bool, std::string>> before;
    std::optional<std::pair<bool, std::string>> past;
    RobotControl control(environment());
    on_worker = [&](const SignalRecord&) {
        control.parar();
        pararAt = clock().epoch_seconds();
        atAfterParar(kPass + kStop - 0.1, [&] { before.emplace(stopped(), rowShown()); });
        atAfterParar(kPass + kStop + 0.1, [&] { past.emplace(stopped(), rowShown()); });
    };
    ASSERT_TRUE(control.iniciar(soonForm()));

    ASSERT_TRUE(before && past);
    EXPECT_FALSE(before->first);
    EXPECT_EQ(before->second.rfind("Cancelado", 0), std::string::npos) << before->second;
    EXPECT_TRUE(past->first);
    EXPECT_EQ(past->second, "Cancelado: Desligado.");
    ASSERT_TRUE(stoppedAt);
    EXPECT_DOUBLE_EQ(*stoppedAt - pararAt, kPass + kStop);
}

// An order sent is waited for until its worker has booked it, or until the
// last bound the stop announced plus 15 s: past that, what is still unknown is
// said "Ordem Sem Resposta Da Corretora." and its worker writes nothing more;
// an order its worker claimed before then is waited for until it is booked.
// The stop looks again every half second, so it ends at its first look after
// the booking; its last redraw shows the row and the totals it ended with.
TEST_F(StopSequenceTest, TheStopWaitsForEveryOrderSentUntilItIsBookedOrItsAnnouncedBoundPlusFifteenSeconds)
{
    constexpr double kStop = 15.0;
    constexpr double kPoll = 0.5;
    constexpr double kCount = kPass + kStop; // the stop counts the orders and says its bound
    // Booked 30.1 s into the stop's wait: the looks at 30 s and 30.5 s stand either side.
    constexpr double kBooked = kCount + 30.1;
    const struct
    {
        const char* what;
        std::optional<double> boundFromParar; // the order's bound, from Parar; empty: still being placed
        std::optional<double> claimedFromParar; // when its worker has the result in hand
        bool booked;
        double stoppedFromParar;
    } cases[] = {
        { "its bound passed before the stop began", -100.0, std::nullopt, false, kCount + 15 },
        { "its bound passed as the stop began", kCount, std::nullopt, false, kCount + 15 },
        { "booked 0.1 s past its bound plus 15 s", kCount + 15.0, std::nullopt, false, kCount + 30 },
        { "booked within its bound plus 15 s", kCount + 16.0, std::nullopt, true, kCount + 30 + kPoll },
        { "still being placed", std::nullopt, std::nullopt, true, kCount + 30 + kPoll },
        { "claimed within its bound plus 15 s", -100.0, kCount + 14.9, true, kCount + 30 + kPoll },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        watchReports();
        RobotControl run(environment());
        std::optional<AwaitingResult> awaiting;
        std::optional<bool> stoppedBeforeTheLook;
        std::string rowBeforeTheLook;
        bool wrote = false;
        on_worker = [&](const SignalRecord& record) {
            const SignalRecord sent = record;
            awaiting.emplace([sent] {
                atualizar_situacao(sent, "Ordem Sem Resposta Da Corretora.");
                cancelar_sinal(sent, true);
            });
            run.parar();
            pararAt = clock().epoch_seconds();
            if (c.boundFromParar) {
                awaiting->until(pararAt + *c.boundFromParar);
            }
            if (c.claimedFromParar) {
                atAfterParar(*c.claimedFromParar, [&] { EXPECT_TRUE(awaiting->claim()); });
            }
            atAfterParar(kBooked, [&, sent] {
                // What the worker does as it books a win, once it may.
                if (awaiting->claim()) {
                    wrote = true;
                    atualizar_ganho(sent, Number(0.87));
                    globais().add_ganho(Number(0.87));
                    atualizar_situacao(sent, "Win 1° Entrada.");
                    cancelar_sinal(sent, true);
                    ++globais().wins;
                }
                awaiting.reset();
            });
            atAfterParar(kCount + 30.4, [&] {
                stoppedBeforeTheLook = stopped();
                rowBeforeTheLook = rowShown();
            });
        };
        ASSERT_TRUE(run.iniciar(soonForm()));
        // The worker's booking and the look come even when the run ended before them.
        clock().advance(after(60));

        const std::string row = c.booked ? "Win 1° Entrada." : "Ordem Sem Resposta Da Corretora.";
        ASSERT_TRUE(stoppedBeforeTheLook);
        EXPECT_EQ(*stoppedBeforeTheLook, c.stoppedFromParar < kCount + 30.4);
        if (!*stoppedBeforeTheLook) {
            EXPECT_EQ(rowBeforeTheLook, row);
        }
        EXPECT_EQ(wrote, c.booked) << "a worker whose row the stop ended writes nothing";
        ASSERT_TRUE(stoppedAt);
        EXPECT_DOUBLE_EQ(*stoppedAt - pararAt, c.stoppedFromParar);
        const auto logs = reporter->logs();
        EXPECT_EQ(
            std::count_if(logs.begin(), logs.end(),
                [](const std::string& line) { return line.rfind("Aguardando Resultado De 1 Ordem(ns) Até ", 0) == 0; }),
            1)
            << ::testing::PrintToString(logs);
        for (const auto& line : reporter->lines()) {
            EXPECT_EQ(line.find("Cancelado"), std::string::npos) << line;
        }
        ASSERT_FALSE(drawn.empty());
        EXPECT_EQ(drawn.back().situacao, row);
        EXPECT_EQ(drawn.back().wins, c.booked ? 1 : 0);
        EXPECT_EQ(drawn.back().hits, 0);
        EXPECT_EQ(drawn.back().ganho, Number(c.booked ? 0.87 : 0));
        EXPECT_FALSE(run.run_in_progress());
    }
}

} // namespace
} // namespace robo::test
