#include "robot/control/ControlFixture.h"

#include "robot/control/RobotControl.h"
#include "support/Eventually.h"
#include "util/FolderLock.h"
#include "util/WakeSignal.h"

#include <algorithm>
#include <atomic>
#include <filesystem>

namespace robo::test {
namespace {

class RunStartTest : public ControlFixture
{
protected:
    RobotControl control { environment() };
};

struct CheckCase
{
    const char* name;
    std::function<void(RunForm&)> change;
    std::vector<std::string> logs; // logged after "Versão: 3.0", in order
    std::string frame; // flashed in the login frame
};

TEST_F(RunStartTest, FirstFailingCheckIsTheOnlyOneReportedAndNoLoginHappens)
{
    const std::string layout = "Layout da Lista Inválido.\nLayout correto: \n08:05;CADJPY;PUT;5\nM5;EURUSD;15:00;PUT";
    const std::vector<CheckCase> cases = {
        { "both empty",
            [](RunForm& f) {
                f.email.clear();
                f.senha.reset();
            },
            { "E-mail vazio. Por Favor Verifique." }, "E-mail vazio. Por Favor Verifique." },
        { "password empty",
            [](RunForm& f) {
                std::string none;
                f.senha = std::make_shared<SecretText>(none);
            },
            { "Senha vazia. Por Favor Verifique." }, "Senha vazia. Por Favor Verifique." },
        { "no list", [](RunForm& f) { f.local_lista.clear(); }, { "Lista Não Selecionada. Por Favor Verifique." },
            "Lista Não Selecionada. Por Favor Verifique." },
        { "missing file", [](RunForm& f) { f.local_lista += ".none"; },
            { "Lista: arquivo não encontrado ou ilegível.", layout }, "Layout da Lista Inválido." },
        { "headers only", [](RunForm& f) { TempDir::write(f.local_lista, "Moeda;Dia;Hora\nAtivo\n"); },
            { "Nenhum Sinal Na Lista.", layout }, "Layout da Lista Inválido." },
        { "a title line", [](RunForm& f) { TempDir::write(f.local_lista, "Lista VIP\n10:30;EURUSD;CALL;5\n"); },
            { "Linha 1 Da Lista: faltam campos.", layout }, "Layout da Lista Inválido. Linha 1." },
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto local = std::make_shared<RecordingReporter>();
        auto localWindow = std::make_shared<FakeRunWindow>();
        RunEnvironment env = environment();
        env.reporter = local;
        env.window = localWindow;
        RobotControl run(env);
        RunForm f = form();
        c.change(f);
        ASSERT_TRUE(run.iniciar(std::move(f)));

        std::vector<std::string> expectedLogs = { "Versão: 3.0" };
        expectedLogs.insert(expectedLogs.end(), c.logs.begin(), c.logs.end());
        EXPECT_EQ(local->logs(), expectedLogs);
        EXPECT_TRUE(inOrder(local->lines(),
            { "refresh_dados", "frame_login_status: " + c.frame + "|0|1", "frame_login_status: " + c.frame + "|0|0" }));
        EXPECT_EQ(localWindow->lines(), (std::vector<std::string> { "iniciar 0", "iniciar 1" }));
        EXPECT_FALSE(run.run_in_progress());
    }
    EXPECT_TRUE(passwords_seen.empty());
}

TEST_F(RunStartTest, ARobotAlreadyTradingFromTheFolderRefusesTheRunUntilItEnds)
{
    FolderLock::Taken other = FolderLock::take(std::filesystem::current_path());
    ASSERT_TRUE(other.lock);

    EXPECT_FALSE(control.iniciar(form()));
    EXPECT_EQ(reporter->logs(), std::vector<std::string> { "Outro Robo Já Está Rodando Nesta Pasta." });
    EXPECT_TRUE(passwords_seen.empty()) << "no login";
    EXPECT_FALSE(control.run_in_progress());
    EXPECT_EQ(window->lines(), (std::vector<std::string> { "iniciar 1", "parar 0", "salvar 1" }));

    other.lock.reset(); // the other robot ended, or crashed
    login_accepted = false;
    EXPECT_TRUE(control.iniciar(form()));
    EXPECT_EQ(passwords_seen, std::vector<std::string> { "s3nh@" });
    EXPECT_TRUE(FolderLock::take(std::filesystem::current_path()).lock) << "the run gave its claim back";
}

TEST_F(RunStartTest, BlankCredentialsAreNotEmptyAndAnMt4ListSkipsTheLayoutTest)
{
    login_accepted = false; // stop right after the login
    RunForm f = form("not a list at all\n");
    f.email = "   ";
    std::string blanks = "  ";
    f.senha = std::make_shared<SecretText>(blanks);
    f.mt4 = true;
    control.iniciar(std::move(f));
    EXPECT_EQ(passwords_seen, std::vector<std::string> { "  " });
    EXPECT_EQ(globais().email.get(), "   ");
}

TEST_F(RunStartTest, RejectedLoginShowsTheSessionMessageAndGivesBackIniciarAndSalvar)
{
    login_accepted = false;
    control.iniciar(form());
    const std::string msg = "Senha ou e-mail incorretos.";
    EXPECT_TRUE(inOrder(reporter->lines(),
        { "log: Fazendo Login ...", "frame_login_status: Fazendo Login ...|1|1", "log: " + msg,
            "frame_login_status: " + msg + "|0|1", "frame_login_status: " + msg + "|0|0" }));
    EXPECT_EQ(window->lines(), (std::vector<std::string> { "iniciar 0", "iniciar 1", "salvar 1" }));
    EXPECT_EQ(passwords_seen, std::vector<std::string> { "s3nh@" });
    ASSERT_NE(control.corretora(), nullptr); // the new session replaced the old one
    EXPECT_FALSE(control.corretora()->logged().logged);
    EXPECT_TRUE(globais().sinais.empty());
    EXPECT_FALSE(control.run_in_progress());
}

// The reason is logged, and shown beside the message in the login frame, which
// stays until its next message: a 2 s flash is too short to read it.
TEST_F(RunStartTest, ALoginThatFailsByTheFolderSaysWhereInTheLogAndInTheFrame)
{
    login_fails_with
        = "connection failed: The broker host is not configured: set corretora in Servidores.ini [SERVIDORES].";
    control.iniciar(form());
    const std::string msg = "Ocorreu um erro durante o Login";
    const std::string reason = "Arquivo Servidores.ini não encontrado na pasta "
        + std::filesystem::current_path().string()
        + "; nele a chave corretora da seção [SERVIDORES] indica a corretora.";
    EXPECT_TRUE(inOrder(
        reporter->lines(), { "log: " + msg, "log: " + reason, "frame_login_status: " + msg + "\n" + reason + "|0|1" }))
        << reporter->transcript();
    const auto& lines = reporter->lines();
    EXPECT_EQ(
        std::count_if(lines.begin(), lines.end(),
            [](const std::string& line) { return line.starts_with("frame_login_status: ") && line.ends_with("|0"); }),
        0)
        << reporter->transcript();
    EXPECT_FALSE(control.run_in_progress());
}

TEST_F(RunStartTest, StandardRunFilesCancelsDueSignalsDispatchesAheadAndStopsByTheUser)
{
    setOption("gale", "gale", true); // the record's model choice; the filing follows the form's radio
    setOption("gerenciamento", "entrada_fixa", false);
    RunForm f = form("10:04;EURUSD;CALL;5\n10:06;EURUSD;PUT;5\n10:06;GBPUSD;CALL;5\n10:30;USDJPY;PUT;5\n");
    f.gale = true;
    f.modo_demo = false;
    window->on_save = [] { globais().configs.set_option("mt4", "mt4", false); };
    on_worker = [&](const SignalRecord& record) {
        if (record.number == 1) {
            control.parar(); // the user clicks Parar
        }
    };
    watchTable();
    bool endedWhenIniciarCameBack = false;
    window->on_change = [&](const std::string& line) {
        if (line == "iniciar 1") { // a click on it now must find no run in progress
            const std::lock_guard guard(globais().lock);
            endedWhenIniciarCameBack = !control.run_in_progress() && globais().sinais.empty();
        }
    };

    ASSERT_TRUE(control.iniciar(std::move(f)));

    EXPECT_TRUE(inOrder(reporter->logs(),
        { "Versão: 3.0", "Fazendo Login ...", "Configurações Salvas.", "Logado Com Sucesso.", "Tipo de Lista Normal",
            "Stop Win: $10.0", "Stop Loss: $-10.0", "Valor de Entradas:", "Gale: Nivel - 1.", "Gale: 1° Entrada - 1.0.",
            "Gale: Gale: 1 - 2.15.", "Parando Aplicativo em 20seg...", "O Robo Foi PARADO." }));
    EXPECT_TRUE(inOrder(reporter->lines(),
        { "status: Logado Com Sucesso.", "frame_lista_status: Carregando Sinais...|1|1",
            "frame_lista_status: Carregado 4 Sinais.|1|1", "frame_login_status: Parando Aplicativo em 20seg...|0|1",
            "refresh_dados", "status: O Robo Foi PARADO.", "frame_login_status: O Robo Foi PARADO.|0|1",
            "frame_lista_status: O Robo Foi PARADO.|0|1", "frame_config_status: O Robo Foi PARADO.|0|1",
            "frame_config_status: O Robo Foi PARADO.|0|0" }));
    // A user stop names no cause.
    for (const auto& line : reporter->lines()) {
        EXPECT_EQ(line.find("ATINGIDO"), std::string::npos) << line;
    }
    EXPECT_EQ(window->lines(),
        (std::vector<std::string> { "iniciar 0", "config_frame", "save", "salvar 0", "parar 1", "tab 2", "parar 0",
            "iniciar 1", "parar 0", "salvar 1" }));
    EXPECT_TRUE(inOrder(events(), { "change_balance REAL" }));

    // 10:04 is due within a minute of the start: cancelled but still handed
    // to its worker, which ends without trading; 10:06 both (Gale on).
    const auto started = startedWorkers();
    ASSERT_EQ(started.size(), 3u);
    EXPECT_EQ(*started[0].record->number, 0);
    EXPECT_EQ(started[0].record->situacao, "Cancelado: Robo Iniciado Posteriormente.");
    EXPECT_EQ(*started[1].record->number, 1);
    EXPECT_EQ(*started[2].record->number, 2);
    EXPECT_EQ(tableShown(),
        (std::vector<std::string> { "10:04:00 10/03/2026 0 EURUSD Cancelado: Robo Iniciado Posteriormente.",
            "10:06:00 10/03/2026 1 EURUSD Cancelado: Desligado.", "10:06:00 10/03/2026 2 GBPUSD Cancelado: Desligado.",
            "10:30:00 10/03/2026 3 USDJPY Cancelado: Desligado." }));
    EXPECT_TRUE(endedWhenIniciarCameBack);
    // The reset: an empty schedule, a cleared request, a new generation.
    EXPECT_TRUE(globais().sinais.empty());
    EXPECT_FALSE(globais().parar_aplicativo);
    EXPECT_NE(started[0].generation, current_run_generation());
    EXPECT_FALSE(control.run_in_progress());
}

// The wall clock jumps 5 minutes forward while 10:05 waits for its moment (a
// suspended machine, a clock set by hand): the minutes it skipped are never
// the next minute of a pass. Their signals end, each with its line, and the
// run goes on with the next one.
TEST_F(RunStartTest, SignalsOfMinutesTheClockJumpedPastEndAndTheRunGoesOn)
{
    setOption("gerenciamento", "entrada_fixa", false);
    on_worker = [&](const SignalRecord& record) {
        if (record.par == "EURUSD") {
            clock().set(clock().now() + std::chrono::minutes(5));
        } else if (record.par == "AUDCAD") {
            control.parar();
        }
    };
    watchTable();
    ASSERT_TRUE(control.iniciar(form("10:05;EURUSD;CALL;5\n10:06;GBPUSD;PUT;5\n10:08;USDJPY;CALL;5\n"
                                     "10:12;AUDCAD;PUT;5\n")));

    std::vector<std::string> traded;
    for (const auto& w : startedWorkers()) {
        traded.push_back(w.record->par);
    }
    EXPECT_EQ(traded, (std::vector<std::string> { "EURUSD", "AUDCAD" }));
    EXPECT_TRUE(inOrder(reporter->logs(),
        { "Número: 2 | Cancelado: Horário Do Sinal Já Passou.", "Número: 3 | Cancelado: Horário Do Sinal Já Passou.",
            "O Robo Foi PARADO." }));
    EXPECT_EQ(tableShown(),
        (std::vector<std::string> { "10:05:00 10/03/2026 0 EURUSD Cancelado: Desligado.",
            "10:06:00 10/03/2026 1 GBPUSD Cancelado: Horário Do Sinal Já Passou.",
            "10:08:00 10/03/2026 2 USDJPY Cancelado: Horário Do Sinal Já Passou.",
            "10:12:00 10/03/2026 3 AUDCAD Cancelado: Desligado." }));
}

// A load says which lines it left out and why, one log entry for all of
// them, and the count left out beside the count loaded. A long list shows the
// first 20 in the window and writes every one to the day's log file.
TEST_F(RunStartTest, TheLinesALoadLeavesOutAreLoggedByNumberAndReasonAndCounted)
{
    setOption("gerenciamento", "entrada_fixa", false);
    on_worker = [&](const SignalRecord&) { control.parar(); };
    // Without gale one signal a minute is kept.
    ASSERT_TRUE(
        control.iniciar(form("10:30;EURUSD;CALL;5\n10:30;GBPUSD;PUT;5\n10:31;USDJPY;CALL;7\n10:32;AUDCAD;PUT;5\n")));
    EXPECT_TRUE(inOrder(reporter->lines(),
        { "log: Linhas Descartadas Da Lista: 2.\nLinha 2: outro sinal no mesmo minuto (10:30) já carregado.\n"
          "Linha 3: expiração 7 fora das permitidas (1, 2, 3, 4, 5, 15, 30 ou 60).",
            "frame_lista_status: Carregado 2 Sinais. 2 Linhas Descartadas.|1|1" }));

    reporter = std::make_shared<RecordingReporter>();
    RobotControl again(environment());
    on_worker = [&](const SignalRecord&) { again.parar(); };
    std::string crowded;
    for (int i = 0; i < 26; ++i) {
        crowded += "10:30;EURUSD;CALL;5\n";
    }
    ASSERT_TRUE(again.iniciar(form(crowded)));
    std::string shown = "log: Linhas Descartadas Da Lista: 25.";
    for (int line = 2; line <= 21; ++line) {
        shown += "\nLinha " + std::to_string(line) + ": outro sinal no mesmo minuto (10:30) já carregado.";
    }
    shown += "\n... e mais 5 (todas no log do dia, pasta Logs).";
    EXPECT_TRUE(
        inOrder(reporter->lines(), { shown, "frame_lista_status: Carregado 1 Sinais. 25 Linhas Descartadas.|1|1" }));
    std::string written;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir / "Logs")) {
        written += TempDir::read(entry.path());
    }
    EXPECT_NE(written.find("Linha 26: outro sinal no mesmo minuto (10:30) já carregado."), std::string::npos);
}

TEST_F(RunStartTest, StopWinEndsTheRunAndTheSummaryNamesIt)
{
    on_worker = [&](const SignalRecord&) { globais().ganho.store(Number(9.996)); };
    ASSERT_TRUE(control.iniciar(form("10:05;EURUSD;CALL;5\n")));
    EXPECT_TRUE(inOrder(reporter->lines(),
        { "log: Parando Aplicativo em 20seg...", "status: O Robo Foi PARADO.", "status: STOP WIN ATINGIDO.",
            "log: O Robo Foi PARADO STOP WIN ATINGIDO.", "frame_lista_status: STOP WIN ATINGIDO.|1|1" }));
    EXPECT_EQ(globais().ganho.get(), Number(0));
}

TEST_F(RunStartTest, FailureInsideTheRunIsReportedAndGivesTheWindowBack)
{
    struct Case
    {
        const char* name;
        std::function<void()> breakIt;
        std::string cause; // in "./erros.txt"
        std::vector<std::string> told = {}; // the user's log lines after the run's error line
    } cases[] = {
        { "no balance after 3 tries", [this] { balance.reset(); },
            "iniciar: the broker did not answer the start step 3 times",
            { "log: Sem Resposta Da Corretora Em: Saldo, Após 3 Tentativas." } },
        { "option missing", [] { globais().configs.replace_section("gale", ConfigSection {}); },
            "iniciar: configuration option gale.gale is missing" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reporter = std::make_shared<RecordingReporter>();
        window = std::make_shared<FakeRunWindow>();
        globais().configs.replace(default_text_record());
        balance = Number(1000.0);
        broker_clock_fails = false;
        setOption("gerenciamento", "entrada_fixa", false);
        c.breakIt();
        watchTable();
        RobotControl run(environment());
        bool endedWhenIniciarCameBack = false;
        window->on_change = [&](const std::string& line) {
            if (line == "iniciar 1") {
                endedWhenIniciarCameBack = !run.run_in_progress();
            }
        };
        ASSERT_TRUE(run.iniciar(form("10:30;EURUSD;CALL;5\n10:40;GBPUSD;PUT;5\n")));
        EXPECT_TRUE(inOrder(reporter->lines(),
            { "frame_lista_status: Carregado 2 Sinais.|1|1", "log: Ocorreu um erro durante a execução do Robo.",
                "status: O Robo Foi PARADO.", "refresh_dados", "frame_lista_status: O Robo Foi PARADO.|0|1",
                "frame_lista_status: O Robo Foi PARADO.|0|0" }));
        // No row is left waiting for a signal that will never run.
        EXPECT_EQ(tableShown(),
            (std::vector<std::string> { "10:30:00 10/03/2026 0 EURUSD Cancelado: Desligado.",
                "10:40:00 10/03/2026 1 GBPUSD Cancelado: Desligado." }));
        EXPECT_TRUE(inOrder(window->lines(), { "parar 1", "iniciar 1", "parar 0", "salvar 1" }));
        EXPECT_TRUE(endedWhenIniciarCameBack);
        std::vector<std::string> said { "log: Ocorreu um erro durante a execução do Robo." };
        said.insert(said.end(), c.told.begin(), c.told.end());
        said.push_back("status: O Robo Foi PARADO.");
        EXPECT_TRUE(inOrder(reporter->lines(), said));
        EXPECT_TRUE(globais().sinais.empty());
        EXPECT_NE(TempDir::read(m_dir / "erros.txt").find(c.cause), std::string::npos);
        EXPECT_FALSE(run.run_in_progress());
        // Parar now finds no run: no request is left behind.
        run.parar();
        EXPECT_FALSE(globais().parar_aplicativo);
    }
}

// The broker's clock not known (a connection dropped, a new one without its first time
// message yet) is a state of the run: the status line shows the last time known, or
// "--:--:--" before any, a thread of the run reconnects, and the run goes on.
TEST_F(RunStartTest, ABrokerClockNotKnownInTheLoopIsShownAndTheRunGoesOn)
{
    const double known = epoch_from_local(make_datetime(2026, 3, 10, 10, 2, 0));
    std::atomic<int> reads = 0;
    std::atomic<int> connects = 0;
    std::atomic<bool> down = false;
    WakeSignal connected;
    tune_facade = [&](MockTradingFacade& facade) {
        ON_CALL(facade, connect()).WillByDefault([&] {
            ++connects;
            down = false;
            connected.notify();
            return FacadeStatus { true, std::nullopt };
        });
        ON_CALL(facade, check_connect()).WillByDefault([&] { return !down.load(); });
        // The connection drops once the run has its balance.
        ON_CALL(facade, get_balance()).WillByDefault([&] {
            down = true;
            return std::optional<Number>(Number(1000.0));
        });
        // Unknown for two passes, known on the third, unknown again after.
        ON_CALL(facade, known_server_timestamp()).WillByDefault([&] {
            return ++reads == 3 ? std::optional<double>(known) : std::nullopt;
        });
        ON_CALL(facade, get_server_timestamp()).WillByDefault([]() -> double {
            throw std::runtime_error("no server time received");
        });
    };
    RobotControl run(environment());
    // The reconnect runs on a thread of its own: the signal's worker lets it come
    // before the user stops the run.
    on_worker = [&](const SignalRecord&) {
        EXPECT_TRUE(eventually([&] { return connects.load() >= 2; }, connected));
        run.parar();
    };
    ASSERT_TRUE(run.iniciar(form("10:30;EURUSD;CALL;5\n")));

    std::vector<std::string> brokerShown;
    for (const auto& line : reporter->lines()) {
        if (const auto at = line.find(" | Corretora: "); line.rfind("status: Hora: ", 0) == 0 && at != line.npos) {
            brokerShown.push_back(line.substr(at + 14));
        }
    }
    ASSERT_GE(brokerShown.size(), 4u) << reporter->transcript();
    EXPECT_EQ(brokerShown[0], "--:--:--");
    EXPECT_EQ(brokerShown[1], "--:--:--");
    for (std::size_t i = 2; i < brokerShown.size(); ++i) {
        EXPECT_EQ(brokerShown[i], "10:02:00") << i;
    }
    EXPECT_EQ(connects.load(), 2); // the login's and the reconnect
    EXPECT_EQ(startedWorkers().size(), 1u);
    const auto logs = reporter->logs();
    EXPECT_EQ(std::find(logs.begin(), logs.end(), "Ocorreu um erro durante a execução do Robo."), logs.end());
    EXPECT_TRUE(inOrder(logs, { "Parando Aplicativo em 20seg...", "O Robo Foi PARADO." }));
    EXPECT_FALSE(run.run_in_progress());
}

// A bad frame in the first seconds of a run ends its connection as one later does: the
// broker step of the start that met it reconnects and is tried again, three tries in all.
TEST_F(RunStartTest, AStartStepThatLostItsConnectionReconnectsAndIsTriedAgain)
{
    struct Case
    {
        const char* name;
        int failures; // of the mode switch, each with the connection down or live
        bool connectionLost;
        int connects; // the login's and each reconnect's
        bool runs;
    } cases[] = {
        { "lost once", 1, true, 2, true },
        { "lost twice", 2, true, 3, true },
        { "lost on every try", 3, true, 3, false },
        { "failing on a live connection", 1, false, 1, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reporter = std::make_shared<RecordingReporter>();
        window = std::make_shared<FakeRunWindow>();
        int failures = c.failures;
        int connects = 0;
        bool down = false;
        tune_facade = [&](MockTradingFacade& facade) {
            ON_CALL(facade, connect()).WillByDefault([&] {
                ++connects;
                down = false;
                return FacadeStatus { true, std::nullopt };
            });
            ON_CALL(facade, check_connect()).WillByDefault([&] { return !down; });
            ON_CALL(facade, change_balance(::testing::_)).WillByDefault([&](const std::string&) {
                if (failures > 0) {
                    --failures;
                    down = c.connectionLost;
                    throw FacadeError("Websocket connection closed.");
                }
                return std::optional<FacadeStatus>(FacadeStatus { true, std::nullopt });
            });
        };
        RobotControl run(environment());
        on_worker = [&](const SignalRecord&) { run.parar(); };
        ASSERT_TRUE(run.iniciar(form("10:30;EURUSD;CALL;5\n")));

        EXPECT_EQ(connects, c.connects);
        const auto logs = reporter->logs();
        const bool failed
            = std::find(logs.begin(), logs.end(), "Ocorreu um erro durante a execução do Robo.") != logs.end();
        EXPECT_EQ(failed, !c.runs) << reporter->transcript();
        EXPECT_EQ(std::find(logs.begin(), logs.end(), "Stop Win: $10.0") != logs.end(), c.runs);
        EXPECT_FALSE(run.run_in_progress());
    }
}

// A start step that ends without the broker's answer (the balance's answer lost with
// its connection, or never sent) is tried again as one that threw: a reconnect when the
// connection went down, a log line per try, three tries in all, and then the run ends
// naming the step.
TEST_F(RunStartTest, AStartStepLeftUnansweredReconnectsAndIsTriedAgain)
{
    const std::string retry2 = "Sem Resposta Da Corretora Em: Saldo. Reconectando (Tentativa 2 De 3).";
    const std::string retry3 = "Sem Resposta Da Corretora Em: Saldo. Reconectando (Tentativa 3 De 3).";
    struct Case
    {
        const char* name;
        int unanswered; // balance requests left without an answer
        bool connectionLost; // with each of them
        int connects; // the login's and each reconnect's
        bool runs;
        std::vector<std::string> retries;
    } cases[] = {
        { "lost once", 1, true, 2, true, { retry2 } },
        { "lost twice", 2, true, 3, true, { retry2, retry3 } },
        { "unanswered on a live connection", 1, false, 1, true, { retry2 } },
        { "lost on every try", 3, true, 3, false, { retry2, retry3 } },
    };
    int minutes = 30; // each case's signal after the run before it, on the one clock
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string signal = "11:" + std::to_string(minutes) + ";EURUSD;CALL;5\n";
        minutes += 5;
        reporter = std::make_shared<RecordingReporter>();
        window = std::make_shared<FakeRunWindow>();
        int unanswered = c.unanswered;
        std::atomic<int> connects = 0;
        std::atomic<bool> down = false;
        tune_facade = [&](MockTradingFacade& facade) {
            ON_CALL(facade, connect()).WillByDefault([&] {
                ++connects;
                down = false;
                return FacadeStatus { true, std::nullopt };
            });
            ON_CALL(facade, check_connect()).WillByDefault([&] { return !down.load(); });
            ON_CALL(facade, get_balance()).WillByDefault([&] {
                if (unanswered > 0) {
                    --unanswered;
                    down = c.connectionLost;
                    return std::optional<Number>();
                }
                return std::optional<Number>(Number(1000.0));
            });
        };
        RobotControl run(environment());
        on_worker = [&](const SignalRecord&) { run.parar(); };
        ASSERT_TRUE(run.iniciar(form(signal)));

        EXPECT_EQ(connects.load(), c.connects);
        const auto logs = reporter->logs();
        std::vector<std::string> retries;
        std::copy_if(logs.begin(), logs.end(), std::back_inserter(retries),
            [](const std::string& line) { return line.find("Reconectando") != std::string::npos; });
        EXPECT_EQ(retries, c.retries);
        EXPECT_EQ(std::find(logs.begin(), logs.end(), "Sem Resposta Da Corretora Em: Saldo, Após 3 Tentativas.")
                != logs.end(),
            !c.runs)
            << reporter->transcript();
        EXPECT_EQ(std::find(logs.begin(), logs.end(), "Stop Win: $10.0") != logs.end(), c.runs);
        EXPECT_FALSE(run.run_in_progress());
    }
}

// A login whose connection failed or was lost before the broker's word is tried again on
// a new connection, a second after the last, three tries in all; a refusal is final.
TEST_F(RunStartTest, ALoginLeftUnansweredIsTriedAgainOnANewConnection)
{
    struct Case
    {
        const char* name;
        int lost; // connects that fail by the connection
        bool refused; // the broker refuses the password instead
        int connects;
        bool logged;
    } cases[] = {
        { "lost once", 1, false, 2, true },
        { "lost twice", 2, false, 3, true },
        { "lost on every try", 3, false, 3, false },
        { "refused", 0, true, 1, false },
    };
    int minutes = 30; // each case's signal after the run before it, on the one clock
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string signal = "11:" + std::to_string(minutes) + ";EURUSD;CALL;5\n";
        minutes += 5;
        reporter = std::make_shared<RecordingReporter>();
        window = std::make_shared<FakeRunWindow>();
        int lost = c.lost;
        int connects = 0;
        tune_facade = [&](MockTradingFacade& facade) {
            ON_CALL(facade, connect()).WillByDefault([&]() -> FacadeStatus {
                ++connects;
                if (lost > 0) {
                    --lost;
                    throw FacadeError("connection failed: WebSocket frame longer than 4194304 bytes refused");
                }
                if (c.refused) {
                    return FacadeStatus { false, std::string(BrokerSession::error_password) };
                }
                return FacadeStatus { true, std::nullopt };
            });
        };
        RobotControl run(environment());
        on_worker = [&](const SignalRecord&) { run.parar(); };
        const auto started = clock().steady_now();
        ASSERT_TRUE(run.iniciar(form(signal)));

        EXPECT_EQ(connects, c.connects);
        const auto logs = reporter->logs();
        EXPECT_EQ(std::find(logs.begin(), logs.end(), "Logado Com Sucesso.") != logs.end(), c.logged)
            << reporter->transcript();
        const auto retries = std::count_if(logs.begin(), logs.end(), [](const std::string& line) {
            return line.rfind("Sem Resposta Da Corretora Em: Login. Reconectando", 0) == 0;
        });
        EXPECT_EQ(retries, c.connects - 1);
        EXPECT_EQ(std::find(logs.begin(), logs.end(), "Sem Resposta Da Corretora Em: Login, Após 3 Tentativas.")
                != logs.end(),
            c.lost == 3);
        if (!c.logged) {
            // A second between tries.
            EXPECT_GE(clock().steady_now() - started, std::chrono::seconds(1) * (c.connects - 1));
        }
        EXPECT_FALSE(run.run_in_progress());
    }
}

TEST_F(RunStartTest, IniciarWithoutAThreadSaysSoAndTheNextClickStarts)
{
    unstartable = { "iniciar" };
    EXPECT_FALSE(control.iniciar_button(form()));
    EXPECT_FALSE(control.run_in_progress());
    EXPECT_EQ(reporter->lines(),
        (std::vector<std::string> {
            "log: Erro ao Iniciar o Robo.", "frame_login_status: Erro ao Iniciar o Robo.|0|1" }));
    EXPECT_EQ(window->lines(), (std::vector<std::string> { "iniciar 1", "parar 0", "salvar 1" }));
    EXPECT_NE(TempDir::read(m_dir / "erros.txt").find("iniciar: the thread could not be started"), std::string::npos);
    EXPECT_TRUE(passwords_seen.empty());

    unstartable.clear();
    login_accepted = false; // ends the run right after the login
    EXPECT_TRUE(control.iniciar_button(form()));
    EXPECT_TRUE(inOrder(reporter->logs(), { "Erro ao Iniciar o Robo.", "Versão: 3.0", "Fazendo Login ..." }));
    EXPECT_EQ(passwords_seen.size(), 1u);
}

TEST_F(RunStartTest, PararWithoutAThreadStillStopsTheRun)
{
    unstartable = { "parar" };
    on_worker = [&](const SignalRecord&) { control.parar_button(); };
    ASSERT_TRUE(control.iniciar(form("10:05;EURUSD;CALL;5\n")));
    const std::string parando = "Parando Aplicativo em 20seg...";
    EXPECT_TRUE(inOrder(reporter->lines(),
        { "log: " + parando, "frame_login_status: " + parando + "|0|1", "status: O Robo Foi PARADO.",
            "log: O Robo Foi PARADO." }));
    EXPECT_TRUE(inOrder(window->lines(), { "parar 1", "parar 0", "iniciar 1", "parar 0", "salvar 1" }));
    for (const auto& line : reporter->logs()) {
        EXPECT_EQ(line.find("Ocorreu um erro"), std::string::npos) << line;
    }
    EXPECT_NE(TempDir::read(m_dir / "erros.txt").find("parar: the thread could not be started"), std::string::npos);
    EXPECT_FALSE(control.run_in_progress());
}

TEST_F(RunStartTest, ListChangedIntoGarbageAfterTheCheckEndsTheRunAsAnInvalidLayout)
{
    RunForm f = form();
    const std::string path = f.local_lista;
    window->on_save = [&] { TempDir::write(path, "garbage\n"); };
    ASSERT_TRUE(control.iniciar(std::move(f)));
    EXPECT_TRUE(inOrder(reporter->logs(), { "Tipo de Lista Normal", "Layout da Lista Inválido." }));
    EXPECT_TRUE(inOrder(window->lines(), { "iniciar 1", "parar 0", "salvar 1" }));
}

TEST_F(RunStartTest, SecondClickWhileARunIsInProgressStartsNothing)
{
    on_worker = [&](const SignalRecord&) {
        EXPECT_FALSE(control.iniciar(form()));
        control.parar();
    };
    ASSERT_TRUE(control.iniciar(form("10:05;EURUSD;CALL;5\n")));
    EXPECT_EQ(passwords_seen.size(), 1u);
}

} // namespace
} // namespace robo::test
