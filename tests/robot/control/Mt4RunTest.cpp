/*
 * Drives whole runs of RobotControl over an MT4 list, a file of "epoch,pair,direction,expiry"
 * lines that may change while the run goes on. iniciar() returns only when the run has ended, so
 * the tests act from hooks: on_save turns the mt4 option on, on_worker sees each signal handed
 * out, and clock callbacks fire at chosen moments. A run ends when a hook calls parar() or when it
 * fails, and the checks after iniciar() then read the finished record.
 */
#include "robot/control/ControlFixture.h"

#include "robot/control/RobotControl.h"

namespace robo::test {
namespace {

class Mt4RunTest : public ControlFixture
{
protected:
    // Builds one row from a local time on 10 March 2026. The closing newline lets rows be joined
    // with a plus sign.
    static std::string line(int hour, int minute, int second, const char* par)
    {
        const auto epoch = static_cast<long long>(epoch_from_local(make_datetime(2026, 3, 10, hour, minute, second)));
        return std::to_string(epoch) + "," + par + ",call,5\n";
    }

    RobotControl control { environment() };
};

TEST_F(Mt4RunTest, ReReadsTheListAndTradesLinesAppendedDuringTheRun)
{
    const std::string initial = line(10, 5, 10, "EURUSD") + line(10, 5, 40, "GBPUSD");
    RunForm f = form(initial);
    f.mt4 = true;
    // Copied now because the form is moved into iniciar(), while the hook below still has to write
    // to the file.
    const std::string path = f.local_lista;
    window->on_save = [] { globais().configs.set_option("mt4", "mt4", true); };
    on_worker = [&](const SignalRecord& record) {
        if (record.par == "EURUSD") {
            // Appended while the run goes on: a new minute, and a line for the
            // minute already started, which is filed but never traded.
            TempDir::write(path, initial + line(10, 7, 30, "USDJPY") + line(10, 5, 50, "AUDCAD"));
        } else if (record.par == "USDJPY") {
            control.parar();
        }
    };
    watchTable();
    std::vector<std::string> eventsWhenIniciarCameBack;
    window->on_change = [&](const std::string& change) {
        if (change == "iniciar 1") {
            // The events are copied at the moment the button comes back. Read after iniciar()
            // returns, they could not tell whether the caches stopped before or after it.
            EXPECT_FALSE(control.run_in_progress());
            eventsWhenIniciarCameBack = events();
        }
    };

    ASSERT_TRUE(control.iniciar(std::move(f)));

    EXPECT_TRUE(inOrder(reporter->lines(),
        { "log: Tipo de Lista: MT4", "frame_lista_status: Carregando Sinais...|1|1",
            "frame_lista_status: Carregado 2 Sinais.|1|1", "log: Valor de Entradas:", "log: 1° Entrada: 1.0",
            "status: O Robo Foi PARADO." }));
    EXPECT_EQ(events(),
        (std::vector<std::string> {
            "change_balance PRACTICE", "fill_mt4_caches", "start_mt4_caches", "stop_mt4_caches" }));
    std::vector<std::string> traded;
    for (const auto& w : startedWorkers()) {
        EXPECT_EQ(w.layout, ListLayout::Mt4);
        traded.push_back(std::to_string(*w.record->number) + " " + w.record->par);
    }
    // New rows are numbered by their minute and not by their place in the file: AUDCAD of 10:05
    // gets 2 although it was written after USDJPY of 10:07, which gets 3.
    EXPECT_EQ(traded, (std::vector<std::string> { "0 EURUSD", "1 GBPUSD", "3 USDJPY" }));
    // Rows are filed by the minute with the seconds dropped, so 10:05:10, 10:05:40 and 10:05:50
    // share the key 10:05:00.
    EXPECT_EQ(tableShown(),
        (std::vector<std::string> { "10:05:00 10/03/2026 0 EURUSD Cancelado: Desligado.",
            "10:05:00 10/03/2026 1 GBPUSD Cancelado: Desligado.", "10:05:00 10/03/2026 2 AUDCAD Cancelado: Desligado.",
            "10:07:00 10/03/2026 3 USDJPY Cancelado: Desligado." }));
    // The caches are stopped before Iniciar comes back.
    EXPECT_EQ(eventsWhenIniciarCameBack, events());
    // The status line is redrawn at most every 2 s, not on every 0.25-s pass.
    const auto lines = reporter->lines();
    const auto statuses = std::count_if(
        lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("status: Hora: "); });
    // At 2 s apart, 60 to 100 lines cover 120 to 200 s of the run. One line on each 0.25-s pass
    // would give at least 480 over the same time.
    EXPECT_GT(statuses, 60);
    EXPECT_LT(statuses, 100);
    EXPECT_FALSE(control.run_in_progress());
}

// The MT4 loop dispatches this minute and the next: a clock that jumps past
// a minute leaves its signals to end as passed, and the run goes on.
TEST_F(Mt4RunTest, SignalsOfMinutesTheClockJumpedPastEndAndTheRunGoesOn)
{
    RunForm f = form(
        line(10, 5, 10, "EURUSD") + line(10, 6, 30, "GBPUSD") + line(10, 8, 20, "USDJPY") + line(10, 12, 10, "AUDCAD"));
    f.mt4 = true;
    window->on_save = [] { globais().configs.set_option("mt4", "mt4", true); };
    on_worker = [&](const SignalRecord& record) {
        if (record.par == "EURUSD") {
            // EURUSD is handed out in its own minute or the one before, so five minutes more lands
            // past 10:06 and 10:08 but short of 10:12.
            clock().set(clock().now() + std::chrono::minutes(5));
        } else if (record.par == "AUDCAD") {
            control.parar();
        }
    };
    watchTable();
    ASSERT_TRUE(control.iniciar(std::move(f)));

    std::vector<std::string> traded;
    for (const auto& w : startedWorkers()) {
        traded.push_back(w.record->par);
    }
    EXPECT_EQ(traded, (std::vector<std::string> { "EURUSD", "AUDCAD" }));
    // The log counts signals from 1 and the record from 0, so "Número: 2" is the GBPUSD row shown
    // as 1 in the table.
    EXPECT_TRUE(inOrder(reporter->logs(),
        { "Número: 2 | Cancelado: Horário Do Sinal Já Passou.", "Número: 3 | Cancelado: Horário Do Sinal Já Passou.",
            "O Robo Foi PARADO." }));
    EXPECT_EQ(tableShown(),
        (std::vector<std::string> { "10:05:00 10/03/2026 0 EURUSD Cancelado: Desligado.",
            "10:06:00 10/03/2026 1 GBPUSD Cancelado: Horário Do Sinal Já Passou.",
            "10:08:00 10/03/2026 2 USDJPY Cancelado: Horário Do Sinal Já Passou.",
            "10:12:00 10/03/2026 3 AUDCAD Cancelado: Desligado." }));
}

// An MT4 row of a direction the broker does not know is left out, logged, and
// the rows after it are loaded.
TEST_F(Mt4RunTest, TheLoadLogsTheRowsItLeavesOutAndLoadsTheRest)
{
    const auto epoch = static_cast<long long>(epoch_from_local(make_datetime(2026, 3, 10, 10, 6, 0)));
    // The bad rows are the second, by its direction, and the fourth, by its expiry. The log names
    // them by their place in the file, counting the good rows too.
    RunForm f = form(line(10, 5, 10, "EURUSD") + std::to_string(epoch) + ",GBPUSD,sideways,5\n"
        + line(10, 7, 0, "USDJPY") + std::to_string(epoch) + ",AUDCAD,put,7\n");
    f.mt4 = true;
    window->on_save = [] { globais().configs.set_option("mt4", "mt4", true); };
    on_worker = [&](const SignalRecord&) { control.parar(); };
    ASSERT_TRUE(control.iniciar(std::move(f)));
    EXPECT_TRUE(inOrder(reporter->lines(),
        { "log: Linhas Descartadas Da Lista: 2.\nLinha 2: direção 'sideways' desconhecida (use CALL ou PUT).\n"
          "Linha 4: expiração 7 fora das permitidas (1, 2, 3, 4, 5, 15, 30 ou 60).",
            "frame_lista_status: Carregado 2 Sinais. 2 Linhas Descartadas.|1|1" }));
}

TEST_F(Mt4RunTest, ReadsTheListAgainOnlyWhenTheFileChanged)
{
    using namespace std::chrono_literals;
    const std::string initial = line(10, 5, 10, "EURUSD");
    RunForm f = form(initial);
    f.mt4 = true;
    const std::string path = f.local_lista;
    window->on_save = [] { globais().configs.set_option("mt4", "mt4", true); };
    const auto filed = [](const std::string& par) {
        // The run files new signals in this same map, so the walk holds the lock that guards it.
        const std::lock_guard guard(globais().lock);
        for (const auto& [key, records] : globais().sinais) {
            for (const auto& r : records) {
                if (r->par == par) {
                    return true;
                }
            }
        }
        return false;
    };
    int looked = 0;
    on_worker = [&](const SignalRecord& record) {
        if (record.par != "EURUSD") {
            return;
        }
        // Holding the snapshot keeps its address from being reused, so an equal pointer one second
        // later proves that the list was not parsed again.
        const auto parsed = globais().sinais_raw.snapshot();
        clock().at(1s, [&, parsed] {
            // Four passes over an untouched file left the list read before.
            EXPECT_EQ(globais().sinais_raw.snapshot().get(), parsed.get());
            TempDir::write(path, initial + line(10, 8, 30, "USDJPY"));
            ++looked;
        });
        // Half a second after the write, two 0.25-s passes have had time to notice the change. The
        // second write replaces the whole file instead of adding to it, and must be picked up as
        // well.
        clock().at(1500ms, [&] {
            EXPECT_TRUE(filed("USDJPY"));
            TempDir::write(path, line(10, 9, 20, "AUDCAD-OTC"));
            ++looked;
        });
        clock().at(2s, [&] {
            EXPECT_TRUE(filed("AUDCAD-OTC"));
            ++looked;
            control.parar();
        });
    };

    ASSERT_TRUE(control.iniciar(std::move(f)));
    // Counts the callbacks that ran; without it, checks inside a callback that never fired would
    // go unnoticed.
    EXPECT_EQ(looked, 3);
}

TEST_F(Mt4RunTest, AFailedRunStillStopsItsCacheRefresh)
{
    // With no balance the run fails by itself, so no hook calls parar(). The caches are already
    // being refreshed by then and must be stopped on this path too, and iniciar() still returns
    // true.
    balance.reset();
    RunForm f = form(line(10, 9, 0, "EURUSD"));
    f.mt4 = true;
    window->on_save = [] { globais().configs.set_option("mt4", "mt4", true); };
    ASSERT_TRUE(control.iniciar(std::move(f)));
    EXPECT_TRUE(inOrder(events(), { "start_mt4_caches", "stop_mt4_caches" }));
    EXPECT_TRUE(inOrder(reporter->logs(), { "Ocorreu um erro durante a execução do Robo." }));
}

} // namespace
} // namespace robo::test
