#include "brokercon/SessionLoopback.h"

#include "config_models/ConfigDefaults.h"
#include "globais/Globais.h"
#include "robot/control/FakeRunWindow.h"
#include "robot/control/RedefinirGlobais.h"
#include "robot/control/RobotControl.h"
#include "support/FastClock.h"
#include "support/RecordingReporter.h"
#include "support/ShiftedClock.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace robo::test {
namespace {

using namespace std::chrono_literals;

// A whole run against the simulated broker, on real threads with every wait
// shrunk a thousand times: login, list, a signal handed to its worker, a stop
// by the user and the window given back.
class RunLoopbackTest : public SessionLoopback
{
protected:
    std::shared_ptr<RecordingReporter> m_reporter = std::make_shared<RecordingReporter>();
    std::shared_ptr<FakeRunWindow> m_window = std::make_shared<FakeRunWindow>();
    std::optional<ScopedClockOverride> m_fastClock;

    void TearDown() override
    {
        m_fastClock.reset();
        redefinir_globais();
        SessionLoopback::TearDown();
    }

    // The options as the window saves them by default, and `list` as the day's list.
    void prepareRun(const std::string& list) const
    {
        globais().configs.replace(default_text_record());
        TempDir::write(m_dir / "lista.txt", list);
    }

    // A run whose signals trade on the simulated market alone (the news and
    // trend filters off), on a clock twenty times faster from 10:02:30. A run
    // cancels the signals of the coming minute as started late, so the list
    // must be loaded before 10:04 for its 10:05 signal to trade: the 90
    // simulated seconds are four and a half real ones for login and loading
    // on a loaded machine under a sanitizer.
    void prepareTradingRun(const std::string& list)
    {
        m_fastClock.emplace(fast_clock_from(make_datetime(2026, 3, 10, 10, 2, 30), 20.0));
        prepareRun(list);
        globais().configs.set_option("tendencia", "nao_op_contra", false);
        globais().configs.set_option("noticia", "nao_op_perto", false);
    }

    RunEnvironment environment() const
    {
        RunEnvironment env;
        env.reporter = m_reporter;
        env.window = m_window;
        return env;
    }

    // The form as the user fills it in for the list of day 10; the typed
    // password is wiped once the form holds it.
    RunForm listForm() const
    {
        RunForm form;
        form.email = kEmail;
        std::string senha = kPassword;
        form.senha = std::make_shared<SecretText>(senha);
        EXPECT_TRUE(senha.empty());
        form.local_lista = (m_dir / "lista.txt").string();
        form.dia = 10;
        return form;
    }

    // A run that ended gives Iniciar back, takes Parar away and gives Salvar back.
    void expectButtonsRestored() const
    {
        const auto changes = m_window->lines();
        ASSERT_GE(changes.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(changes.end() - 3, changes.end()),
            (std::vector<std::string> { "iniciar 1", "parar 0", "salvar 1" }));
    }
};

TEST_F(RunLoopbackTest, LoginListDispatchUserStopAndButtonsRestored)
{
    // Just before a minute, so the signal's minute comes up within a moment.
    ShiftedClockScope shifted(make_datetime(2026, 3, 10, 10, 3, 59) + std::chrono::milliseconds(800));
    prepareRun("10:05;EURUSD;CALL;5\n10:20;GBPUSD;PUT;5\n");

    RunEnvironment env = environment();
    env.timing = Timing {}.scaled(0.001);
    RobotControl* control = nullptr;
    std::mutex mutex;
    std::vector<std::string> dispatched;
    env.services.start_worker = [&](std::shared_ptr<RunContext> run, SignalRecordPtr record) {
        EXPECT_TRUE(run->is_current());
        EXPECT_TRUE(run->corretora->logged().logged);
        {
            const std::lock_guard lock(mutex);
            dispatched.push_back(record->par);
        }
        control->parar_button(); // the user clicks Parar, from another thread
    };
    RobotControl robot(env);
    control = &robot;
    std::atomic<bool> endedWhenIniciarCameBack = false;
    m_window->on_change = [&](const std::string& line) {
        if (line == "iniciar 1") { // a click on it now must find no run in progress
            endedWhenIniciarCameBack = !robot.run_in_progress() && globais().sinais.empty();
        }
    };

    ASSERT_TRUE(robot.iniciar(listForm()));

    EXPECT_TRUE(endedWhenIniciarCameBack);
    EXPECT_EQ(dispatched, std::vector<std::string> { "EURUSD" });
    const auto logs = m_reporter->logs();
    for (const char* expected : { "Logado Com Sucesso.", "Tipo de Lista Normal", "Stop Win: $10.0",
             "Parando Aplicativo em 20seg...", "O Robo Foi PARADO." }) {
        EXPECT_NE(std::find(logs.begin(), logs.end(), expected), logs.end()) << expected;
    }
    expectButtonsRestored();
    EXPECT_FALSE(robot.run_in_progress());
    EXPECT_TRUE(globais().sinais.empty());
    // The run's session stays the process's session, logged in.
    ASSERT_NE(robot.corretora(), nullptr);
    EXPECT_TRUE(robot.corretora()->logged().logged);
}

TEST_F(RunLoopbackTest, ATradeFromTheListIsPlacedAndWonThenTheUserStops)
{
    prepareTradingRun("10:05;EURUSD;CALL;1\n10:30;GBPUSD;PUT;5\n");
    m_market->switches().force_outcome("win");
    RobotControl robot(environment());
    RunForm form = listForm();
    std::thread run([&] { robot.iniciar(std::move(form)); });

    const bool traded = m_reporter->wait_until([] { return globais().wins.load() == 1; }, 120s);
    robot.parar(); // the user clicks Parar
    run.join();

    EXPECT_TRUE(traded) << m_reporter->transcript();
    const auto logs = m_reporter->logs();
    const auto won = std::find_if(logs.begin(), logs.end(), [](const std::string& line) {
        return line.starts_with("Número: 1 | ") && line.find("Resultado Win") != std::string::npos;
    });
    EXPECT_NE(won, logs.end());
    EXPECT_EQ(logs.back(), "O Robo Foi PARADO.");
    expectButtonsRestored();
    EXPECT_FALSE(robot.run_in_progress());
    EXPECT_EQ(globais().wins.load(), 0); // reset with the run
}

TEST_F(RunLoopbackTest, AnOrderOpenWhenTheUserStopsIsBookedBeforeTheRunSaysItStopped)
{
    prepareTradingRun("10:05;EURUSD;CALL;1\n");
    RobotControl robot(environment());
    RunForm form = listForm();
    std::thread run([&] { robot.iniciar(std::move(form)); });

    const auto logged = [&](std::string_view text) {
        const auto logs = m_reporter->logs();
        return std::any_of(
            logs.begin(), logs.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    const bool placed = m_reporter->wait_until([&] { return logged("Ordem Executada Com Sucesso."); }, 120s);
    robot.parar(); // while the one-minute order is still open
    run.join();

    ASSERT_TRUE(placed) << m_reporter->transcript();
    const auto logs = m_reporter->logs();
    const auto booked = std::find_if(logs.begin(), logs.end(), [](const std::string& line) {
        return line.starts_with("Número: 1 | ") && line.find(" | Resultado ") != std::string::npos;
    });
    const auto stopped = std::find(logs.begin(), logs.end(), "O Robo Foi PARADO.");
    ASSERT_NE(booked, logs.end());
    ASSERT_NE(stopped, logs.end());
    EXPECT_LT(booked, stopped);
}

} // namespace
} // namespace robo::test
