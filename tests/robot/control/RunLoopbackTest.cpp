#include "brokercon/SessionLoopback.h"

#include "config_models/ConfigDefaults.h"
#include "globais/Globais.h"
#include "robot/control/FakeRunWindow.h"
#include "robot/control/RedefinirGlobais.h"
#include "robot/control/RobotControl.h"
#include "support/RecordingReporter.h"
#include "support/ShiftedClock.h"


namespace robo::test {
namespace {

// A whole run against the simulated broker, on real threads with every wait
// shrunk a thousand times: login, list, a signal handed to its worker, a stop
// by the user and the window given back.
class RunLoopbackTest : public SessionLoopback
{
protected:
    void TearDown() override
    {
        redefinir_globais();
        SessionLoopback::TearDown();
    }
};

TEST_F(RunLoopbackTest, LoginListDispatchUserStopAndButtonsRestored)
{
    // Just before a minute, so the signal's minute comes up within a moment.
    ShiftedClockScope shifted(make_datetime(2026, 3, 10, 10, 3, 59) + std::chrono::milliseconds(800));
    globais().configs.replace(default_text_record());
    TempDir::write(m_dir / "lista.txt", "10:05;EURUSD;CALL;5\n10:20;GBPUSD;PUT;5\n");

    auto reporter = std::make_shared<RecordingReporter>();
    auto window = std::make_shared<FakeRunWindow>();
    RunEnvironment env;
    env.reporter = reporter;
    env.window = window;
    env.timing = Timing{}.scaled(0.001);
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

    RunForm form;
    form.email = kEmail;
    std::string senha = kPassword;
    form.senha = std::make_shared<SecretText>(senha);
    EXPECT_TRUE(senha.empty());
    form.local_lista = (m_dir / "lista.txt").string();
    form.dia = 10;
    ASSERT_TRUE(robot.iniciar(std::move(form)));

    EXPECT_EQ(dispatched, std::vector<std::string>{"EURUSD"});
    const auto logs = reporter->logs();
    for (const char* expected : {"Logado Com Sucesso.", "Tipo de Lista Normal", "Stop Win: $10.0",
                                 "Parando Aplicativo em 20seg...", "O Robo Foi PARADO."}) {
        EXPECT_NE(std::find(logs.begin(), logs.end(), expected), logs.end()) << expected;
    }
    const auto changes = window->lines();
    ASSERT_GE(changes.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(changes.end() - 3, changes.end()),
              (std::vector<std::string>{"iniciar 1", "parar 0", "salvar 1"}));
    EXPECT_FALSE(robot.run_in_progress());
    EXPECT_TRUE(globais().sinais.empty());
    // The run's session stays the process's session, logged in.
    ASSERT_NE(robot.corretora(), nullptr);
    EXPECT_TRUE(robot.corretora()->logged().logged);
}

} // namespace
} // namespace robo::test
