// Whole runs through the robot's window, offscreen, against the simulated
// broker on a clock both share: the program starts as main() starts it, the
// login is typed in, Iniciar pressed, the list loads, every signal trades and
// settles, the window's table and counters are held against the broker's own
// books, then Parar and the reset.
#include "SimulatedRun.h"

#include "EventLoopWait.h"

#include "brokersim/Scenario.h"
#include "demo/WindowDriver.h"
#include "globais/DadosRobot.h"
#include "globais/Globais.h"
#include "gui/handlers/RobotProgram.h"
#include "robot/control/RedefinirGlobais.h"
#include "util/Numbers.h"

#include "ui_MainWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <functional>
#include <iostream>
#include <optional>
#include <set>

namespace robo::e2e {
namespace {

using namespace std::chrono;
using demo::DemoLayout;
using demo::WindowDriver;

constexpr milliseconds kRealBound { 120000 };

// The driver ends the demo once every row shows one of the statuses a signal
// ends with; a row the run cancelled as it ended, or because it began too late,
// did not end by its own reason.
TEST(WindowDriverStatus, TellsTheStatusesASignalEndsWithFromTheOnesItPassesThrough)
{
    const struct
    {
        const char* situacao;
        bool final;
    } cases[] = {
        { "Win 1° Entrada.", true },
        { "Loss 1° Gale.", true },
        { "Equal 1° Entrada.", true },
        { "Cancelado: Sem Conexão Com a Corretora.", true },
        { "Cancelado: STOP WIN Atingido.", true },
        { "Cancelado: Sobreposto.", true },
        { "Cancelado Pelo Usuário.", true },
        { "Cancelado: Desligado.", false },
        { "Cancelado: Robo Iniciado Posteriormente.", false },
        { "Ordem Recusada Pela Corretora.", true },
        { "Ordem Sem Resposta Da Corretora.", true },
        { "Ordem Não Enviada.", true },
        { "Ordem Não Enviada: Horário Da Corretora Divergente.", true },
        { "Erro Resultado 1° Entrada.", true },
        { "Erro Resultado 1° Entrada | Pegando Pela Corretora.", false },
        { "Aguardando Horário...", false },
        { "Fazendo Entrada.", false },
        { "Procurando Ordem Na Corretora.", false },
        { "1° Entrada", false },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WindowDriver::is_final_status(QString::fromUtf8(c.situacao)), c.final) << c.situacao;
    }
}

// What the log says when a run, or its start, failed.
TEST(WindowDriverStatus, TellsAFailureFromTheLinesOfARun)
{
    const struct
    {
        const char* text;
        bool failure;
    } cases[] = {
        { "Ocorreu um erro durante a execução do Robo.", true },
        { "Ocorreu um erro durante o Login", true },
        { "Senha ou e-mail incorretos.", true },
        { "Erro ao Iniciar o Robo.", true },
        { "Outro Robo Já Está Rodando Nesta Pasta.", true },
        { "Layout da Lista Inválido.", true },
        { "Lista Não Selecionada. Por Favor Verifique.", true },
        { "Logado Com Sucesso.", false },
        { "O Robo Foi PARADO.", false },
        { "Número: 1 | Ordem Recusada Pela Corretora.", false },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WindowDriver::is_failure_line(QString::fromUtf8(c.text)), c.failure) << c.text;
    }
}

// The window's program of a test, and the log lines it showed. Each fixture ends it in
// its own destructor (`endProgram`), before its simulated broker goes: a run a failed
// test left going is stopped first.
template <typename GTestBase> class WindowFixture : public GTestBase
{
protected:
    WindowFixture() { redefinir_globais(); }

    void endProgram()
    {
        if (::testing::Test::HasFailure() && !lines.empty()) {
            std::cerr << "log view:" << joinedLog() << '\n';
        }
        if (program && program->control().run_in_progress()) {
            program->control().parar();
            run_events_until([this] { return !program->control().run_in_progress(); }, kRealBound);
        }
        program.reset();
        redefinir_globais();
    }

    bool logged(const std::string& text) const
    {
        return std::any_of(lines.begin(), lines.end(),
            [&](const QString& line) { return line.endsWith(QString::fromStdString(" - " + text)); });
    }

    std::string joinedLog() const
    {
        std::string all;
        for (const auto& line : lines) {
            all += "\n  " + line.toStdString();
        }
        return all;
    }

    std::unique_ptr<RobotProgram> program;
    std::vector<QString> lines;
};

class WindowRun : public WindowFixture<::testing::TestWithParam<DemoLayout>>
{
protected:
    ~WindowRun() override { endProgram(); }

    SimulatedRun world { GetParam(), 3 };
};

TEST_P(WindowRun, TradesTheWholeListAndShowsWhatTheBrokerBooked)
{
    const bool mt4 = GetParam() == DemoLayout::Mt4;
    program = std::make_unique<RobotProgram>();
    Ui::MainWindow& ui = program->window().ui();

    // Start-up: the prepared configuration is in the form, nothing runs yet.
    EXPECT_EQ(program->window().windowTitle().toStdString(), dados_robot::titulo);
    EXPECT_EQ(ui.lineEdit_email->text().toStdString(), SimulatedRun::kEmail);
    EXPECT_TRUE(ui.lineEdit_senha->text().isEmpty());
    EXPECT_EQ(ui.checkBox_mt4->isChecked(), mt4);
    EXPECT_TRUE(ui.pushButton_iniciar->isEnabled());
    EXPECT_FALSE(ui.pushButton_parar->isEnabled());

    WindowDriver driver(*program, static_cast<int>(world.signal_list().size()));
    driver.on_log_line = [this](const QString& line) { lines.push_back(line); };
    driver.start(QString::fromStdString(SimulatedRun::kEmail), QString::fromStdString(world.password()));
    ASSERT_TRUE(run_events_until([&] { return driver.all_settled(); }, kRealBound));

    // A worker shows its outcome, then counts it; the scheduler's next pass
    // redraws the counters with the count and the balance read after the result.
    const QString balance = QString::fromStdString(Number(round2(world.practice_balance())).str());
    const auto counted = [&] {
        const auto shown = driver.rows();
        return std::count_if(
            shown.begin(), shown.end(), [](const demo::SignalRow& r) { return !r.situacao.startsWith("Equal"); });
    };
    EXPECT_TRUE(run_events_until(
        [&] {
            return ui.lineEdit_saldo->text() == balance
                && ui.lineEdit_wins->text().toInt() + ui.lineEdit_hits->text().toInt() == counted();
        },
        kRealBound))
        << ui.lineEdit_saldo->text().toStdString() << " vs " << balance.toStdString();
    EXPECT_TRUE(logged("Logado Com Sucesso."));
    EXPECT_TRUE(logged(mt4 ? "Tipo de Lista: MT4" : "Tipo de Lista Normal"));
    EXPECT_TRUE(ui.pushButton_parar->isEnabled());
    EXPECT_FALSE(ui.pushButton_iniciar->isEnabled());

    // Row by row against the broker's books: every signal traded once, as listed.
    const auto orders = world.settled_orders();
    const auto rows = driver.rows();
    ASSERT_EQ(orders.size(), world.signal_list().size());
    ASSERT_EQ(rows.size(), world.signal_list().size());
    int wins = 0;
    int losses = 0;
    double profit = 0.0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& signal = world.signal_list()[i];
        const auto& row = rows[i];
        SCOPED_TRACE(signal.par);
        EXPECT_EQ(row.par.toStdString(), signal.par);
        EXPECT_EQ(row.direcao.toStdString(), signal.direcao);
        EXPECT_EQ(row.hora.toStdString(), format_datetime(signal.when, "%H:%M:%S"));
        const auto order = only_order_on(orders, signal.par);
        ASSERT_TRUE(order.has_value());
        EXPECT_EQ(row.situacao.toStdString(), order->first_entry_status());
        EXPECT_DOUBLE_EQ(row.ganho.toDouble(), round2(order->profit));
        wins += order->outcome == "win";
        losses += order->outcome == "loose";
        profit += order->profit;
    }
    EXPECT_EQ(ui.lineEdit_wins->text().toInt(), wins);
    EXPECT_EQ(ui.lineEdit_hits->text().toInt(), losses);
    EXPECT_DOUBLE_EQ(ui.lineEdit_ganho->text().toDouble(), round2(profit));

    // Parar: the run ends, the buttons come back, the settled rows stay as they are.
    driver.stop();
    ASSERT_TRUE(run_events_until([&] { return !driver.run_in_progress(); }, kRealBound));
    EXPECT_TRUE(logged("O Robo Foi PARADO."));
    EXPECT_EQ(ui.label_status_->text().toStdString(), "O Robo Foi PARADO.");
    EXPECT_TRUE(ui.pushButton_iniciar->isEnabled());
    EXPECT_FALSE(ui.pushButton_parar->isEnabled());
    const auto after = driver.rows();
    ASSERT_EQ(after.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(after[i].situacao, rows[i].situacao);
    }
    // Reset: the robot state is ready for the next run.
    Globais& state = globais();
    EXPECT_EQ(state.wins.load(), 0);
    EXPECT_EQ(state.hits.load(), 0);
    EXPECT_TRUE(state.ganho.get().is_int());
    const std::lock_guard lock(state.lock);
    EXPECT_TRUE(state.sinais.empty());
}

// A run that fails once its list is loaded (the broker never answers the
// balance query of the run's start) cancels every row as it ends: the driver
// does not take those rows for settled, and names the failure the log showed.
TEST(WindowRunFailure, ARunThatEndsInAnErrorIsNotSettledAndTheDriverNamesTheFailure)
{
    redefinir_globais();
    SimulatedRun world { DemoLayout::Standard, 2 };
    auto program = std::make_unique<RobotProgram>();
    WindowDriver driver(*program, 2);
    std::vector<QString> lines;
    driver.on_log_line = [&](const QString& line) { lines.push_back(line); };
    bool everSettled = false;
    world.broker().scenario().silent_names.insert("sendMessage/get-balances");
    driver.start(QString::fromStdString(SimulatedRun::kEmail), QString::fromStdString(world.password()));
    ASSERT_TRUE(run_events_until(
        [&] {
            everSettled = everSettled || driver.all_settled();
            return !driver.run_in_progress();
        },
        kRealBound));
    driver.read_log();

    const auto rows = driver.rows();
    ASSERT_EQ(rows.size(), 2u);
    for (const auto& row : rows) {
        EXPECT_EQ(row.situacao.toStdString(), "Cancelado: Desligado.");
    }
    EXPECT_FALSE(everSettled);
    EXPECT_FALSE(driver.all_settled());
    ASSERT_FALSE(driver.failure().isEmpty());
    EXPECT_EQ(driver.failure().front().toStdString(), "Ocorreu um erro durante a execução do Robo.");
    EXPECT_TRUE(world.broker().opened_options().empty());
    program.reset();
    redefinir_globais();
}

INSTANTIATE_TEST_SUITE_P(ListLayouts, WindowRun, ::testing::Values(DemoLayout::Standard, DemoLayout::Mt4),
    [](const auto& info) { return info.param == DemoLayout::Mt4 ? "Mt4" : "Standard"; });

// The first of three signals cancelled by a double-click on its row, twice,
// while it shows "Esperando Horário.": the broker never sees an order for it,
// the row says it was cancelled, and the other two trade and are booked.
class WindowCancel : public WindowFixture<::testing::TestWithParam<DemoLayout>>
{
protected:
    ~WindowCancel() override { endProgram(); }

    SimulatedRun world { GetParam(), 3 };
};

TEST_P(WindowCancel, ASignalCancelledWhileItWaitsIsNeverSentAndTheOthersTrade)
{
    program = std::make_unique<RobotProgram>();
    Ui::MainWindow& ui = program->window().ui();
    WindowDriver driver(*program, static_cast<int>(world.signal_list().size()));
    std::vector<QString> lines;
    driver.on_log_line = [&](const QString& line) { lines.push_back(line); };
    driver.start(QString::fromStdString(SimulatedRun::kEmail), QString::fromStdString(world.password()));
    const auto waiting = [&] {
        const auto shown = driver.rows();
        return !shown.empty() && shown.front().situacao == QStringLiteral("Esperando Horário.");
    };
    ASSERT_TRUE(run_events_until(waiting, kRealBound));
    // The user's double-click on the row, twice, as the table reports it.
    emit ui.tableWidget_entradas->cellDoubleClicked(0, 0);
    emit ui.tableWidget_entradas->cellDoubleClicked(0, 0);
    ASSERT_TRUE(run_events_until([&] { return driver.all_settled(); }, kRealBound));

    const std::string cancelledPar = world.signal_list().front().par;
    for (const auto& option : world.broker().opened_options()) {
        EXPECT_NE(option.asset, cancelledPar) << "the broker saw an order of the cancelled signal";
    }
    const auto orders = world.settled_orders();
    const auto rows = driver.rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].situacao.toStdString(), "Cancelado Pelo Usuário.");
    EXPECT_EQ(orders.size(), 2u);
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const auto& signal = world.signal_list()[i];
        SCOPED_TRACE(signal.par);
        const auto order = only_order_on(orders, signal.par);
        ASSERT_TRUE(order.has_value());
        EXPECT_EQ(rows[i].situacao.toStdString(), order->first_entry_status());
    }
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& line) {
        return line.endsWith(QString::fromUtf8(" - Número: 1 | Cancelado Pelo Usuário."));
    }));
    EXPECT_FALSE(std::any_of(lines.begin(), lines.end(),
        [](const QString& line) { return line.contains(QString::fromUtf8("Número: 1 | Fazendo Entrada")); }));
}

INSTANTIATE_TEST_SUITE_P(ListLayouts, WindowCancel, ::testing::Values(DemoLayout::Standard, DemoLayout::Mt4),
    [](const auto& info) { return info.param == DemoLayout::Mt4 ? "Mt4" : "Standard"; });

// Parar pressed a second after an order whose answer is lost while reconnects
// are refused for 40 s: the stop waits for the order's search and result before
// it says the run stopped, the row is never shown "Cancelado", and the window,
// when it says the run stopped and once the run has ended, shows the broker's
// result in the row and in the counters alike.
class WindowStop : public WindowFixture<::testing::Test>
{
protected:
    ~WindowStop() override { endProgram(); }

    SimulatedRun world { DemoLayout::Standard, 1 };
};

TEST_F(WindowStop, AStopWhileALostOrderIsSoughtLeavesItsResultInTheRowAndTheCounters)
{
    sim::SimBroker& broker = world.broker();
    broker.scenario().drop_after_order = 1;
    broker.scenario().refuse_reconnects = seconds(40);
    program = std::make_unique<RobotProgram>();
    Ui::MainWindow& ui = program->window().ui();
    WindowDriver driver(*program, 1);
    // The counters as the window shows them when its log says the run stopped.
    std::optional<std::array<QString, 3>> countersAtStop;
    std::vector<QString> lines;
    driver.on_log_line = [&](const QString& line) {
        lines.push_back(line);
        if (line.endsWith(QStringLiteral(" - O Robo Foi PARADO."))) {
            countersAtStop = { ui.lineEdit_wins->text(), ui.lineEdit_hits->text(), ui.lineEdit_ganho->text() };
        }
    };
    // Every status the row is seen with while the run goes on.
    std::set<QString> shown;
    const auto watching = [&](const std::function<bool()>& done) {
        return [&, done] {
            for (const auto& row : driver.rows()) {
                shown.insert(row.situacao);
            }
            return done();
        };
    };
    driver.start(QString::fromStdString(SimulatedRun::kEmail), QString::fromStdString(world.password()));

    ASSERT_TRUE(run_events_until(watching([&] { return !broker.opened_options().empty(); }), kRealBound));
    const double sentAt = Clock::instance().epoch_seconds();
    ASSERT_TRUE(
        run_events_until(watching([&] { return Clock::instance().epoch_seconds() >= sentAt + 1; }), kRealBound));
    driver.stop();
    ASSERT_TRUE(run_events_until(watching([&] { return !driver.run_in_progress(); }), kRealBound));
    // The log lines still queued for the view.
    run_events_until([&] { return countersAtStop.has_value(); }, kRealBound);

    const auto options = broker.opened_options();
    ASSERT_EQ(options.size(), 1u);
    const auto& option = options.front();
    const auto rows = driver.rows();
    ASSERT_EQ(rows.size(), 1u);
    const std::string head = option.result == "win" ? "Win " : option.result == "loose" ? "Loss " : "Equal ";
    EXPECT_EQ(rows.front().situacao.toStdString().rfind(head, 0), 0u) << rows.front().situacao.toStdString();
    EXPECT_DOUBLE_EQ(rows.front().ganho.toDouble(), round2(option.profit));
    EXPECT_EQ(ui.lineEdit_wins->text().toInt(), option.result == "win" ? 1 : 0);
    EXPECT_EQ(ui.lineEdit_hits->text().toInt(), option.result == "win" ? 0 : 1);
    EXPECT_DOUBLE_EQ(ui.lineEdit_ganho->text().toDouble(), round2(option.profit));
    ASSERT_TRUE(countersAtStop);
    EXPECT_EQ((*countersAtStop)[0], ui.lineEdit_wins->text());
    EXPECT_EQ((*countersAtStop)[1], ui.lineEdit_hits->text());
    EXPECT_EQ((*countersAtStop)[2], ui.lineEdit_ganho->text());
    for (const QString& situacao : shown) {
        EXPECT_EQ(situacao.toStdString().rfind("Cancelado", 0), std::string::npos) << situacao.toStdString();
    }
    const auto result = std::find_if(
        lines.begin(), lines.end(), [](const QString& line) { return line.contains(QStringLiteral(" | Resultado ")); });
    const auto stopped = std::find_if(lines.begin(), lines.end(),
        [](const QString& line) { return line.endsWith(QStringLiteral(" - O Robo Foi PARADO.")); });
    EXPECT_LT(std::distance(lines.begin(), result), std::distance(lines.begin(), stopped))
        << "the result is booked before the run says it stopped";
    std::cout << "[window] Parar 1 s after an order whose answer is lost while reconnects are refused for 40 s: "
                 "options opened "
              << options.size() << ", row " << rows.front().situacao.toStdString() << " "
              << rows.front().ganho.toStdString() << ", Wins " << ui.lineEdit_wins->text().toStdString() << " Losses "
              << ui.lineEdit_hits->text().toStdString() << " Ganho " << ui.lineEdit_ganho->text().toStdString() << '\n';
}

// Connections lost before and during a run's start, through the window, judged from the
// broker's side: every option the broker opened is a booked row, and the run goes on to
// trade every signal.
struct ConnectionFault
{
    const char* name;
    // Switched on before Iniciar.
    std::function<void(sim::Scenario&)> before = nullptr;
    // Done once the scheduler shows its first status line.
    std::function<void(sim::SimBroker&)> in_the_loop = nullptr;
    // The log line the robot writes for the fault, when it writes one.
    const char* logged = nullptr;
    int sessions = 2; // "ssid" frames the broker saw at least: the login's and the reconnect's
};

class WindowConnectionFault : public WindowFixture<::testing::TestWithParam<ConnectionFault>>
{
protected:
    ~WindowConnectionFault() override { endProgram(); }

    SimulatedRun world { DemoLayout::Standard, 2 };
};

TEST_P(WindowConnectionFault, TheRunReconnectsAndTradesEverySignal)
{
    const ConnectionFault& fault = GetParam();
    sim::SimBroker& broker = world.broker();
    if (fault.before) {
        fault.before(broker.scenario());
    }
    program = std::make_unique<RobotProgram>();
    Ui::MainWindow& ui = program->window().ui();
    WindowDriver driver(*program, static_cast<int>(world.signal_list().size()));
    driver.on_log_line = [this](const QString& line) { lines.push_back(line); };
    driver.start(QString::fromStdString(SimulatedRun::kEmail), QString::fromStdString(world.password()));

    if (fault.in_the_loop) {
        ASSERT_TRUE(run_events_until(
            [&] { return ui.label_status_->text().startsWith(QStringLiteral("Hora: ")); }, kRealBound));
        fault.in_the_loop(broker);
    }
    ASSERT_TRUE(run_events_until([&] { return driver.all_settled(); }, kRealBound));
    EXPECT_TRUE(driver.run_in_progress()) << "the run goes on until Parar";

    const auto options = broker.opened_options();
    const auto rows = driver.rows();
    const auto frames = broker.received_frames();
    const auto sessions = std::count_if(frames.begin(), frames.end(),
        [](const std::string& frame) { return frame.find(R"("ssid")") != std::string::npos; });
    std::cout << "[window] " << fault.name << ": options opened " << options.size() << ", rows " << rows.size()
              << ", sessions " << sessions << '\n';
    EXPECT_GE(sessions, fault.sessions);
    ASSERT_EQ(options.size(), world.signal_list().size());
    ASSERT_EQ(rows.size(), world.signal_list().size());
    const auto orders = world.settled_orders();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& signal = world.signal_list()[i];
        SCOPED_TRACE(signal.par);
        const auto order = only_order_on(orders, signal.par);
        ASSERT_TRUE(order.has_value());
        EXPECT_EQ(rows[i].situacao.toStdString(), order->first_entry_status());
        EXPECT_DOUBLE_EQ(rows[i].ganho.toDouble(), round2(order->profit));
    }
    EXPECT_TRUE(logged("Logado Com Sucesso."));
    if (fault.logged) {
        EXPECT_TRUE(logged(fault.logged));
    }
    EXPECT_FALSE(logged("Ocorreu um erro durante a execução do Robo."));
    // Every countdown switch was taken.
    const sim::Scenario& scenario = broker.scenario();
    EXPECT_EQ(scenario.close_after_session.load(), 0);
    EXPECT_EQ(scenario.oversize_balance_answers.load(), 0);
    EXPECT_EQ(scenario.oversize_after_session.load(), 0);
    EXPECT_EQ(scenario.timesync_gap_next_connection.load(), milliseconds(0));

    driver.stop();
    ASSERT_TRUE(run_events_until([&] { return !driver.run_in_progress(); }, kRealBound));
    EXPECT_TRUE(logged("O Robo Foi PARADO."));
}

INSTANTIATE_TEST_SUITE_P(Faults, WindowConnectionFault,
    ::testing::Values(ConnectionFault { "two connections dropped in a row before the first signal", nullptr,
                          [](sim::SimBroker& broker) {
                              broker.scenario().close_after_session = 1; // the reconnect's connection too
                              broker.drop_connections();
                          },
                          nullptr, 3 },
        ConnectionFault { "the balance answered once with a frame over 4 MiB",
            [](sim::Scenario& scenario) { scenario.oversize_balance_answers = 1; }, nullptr,
            "Sem Resposta Da Corretora Em: Saldo. Reconectando (Tentativa 2 De 3)." },
        ConnectionFault { "a 5 MiB frame right after the session frame once",
            [](sim::Scenario& scenario) { scenario.oversize_after_session = 1; }, nullptr,
            "Sem Resposta Da Corretora Em: Login. Reconectando (Tentativa 2 De 3)." },
        ConnectionFault { "no timeSync for 30 s on a new connection while a signal waits", nullptr,
            [](sim::SimBroker& broker) {
                broker.scenario().timesync_gap_next_connection = seconds(30);
                broker.drop_connections();
            },
            nullptr, 3 }),
    [](const auto& info) {
        std::string name;
        for (const char c : std::string(info.param.name)) {
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

} // namespace
} // namespace robo::e2e
