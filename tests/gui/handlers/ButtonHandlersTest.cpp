/*
 * Clicks the main window's buttons and signal table in a whole program built by the fixture, then
 * checks the log view, labels, frames, saved settings and shared state. The program is built on
 * the first use of ui() or program(). A run goes on after the click returns, so tests wait with
 * run_events_until for a log line and then for idle() before they read results. A run that reaches
 * a signal ends by itself: the fixture's worker records the pair and presses stop. Failures are
 * set through fixture members such as login_fails_with and cannot_start before the click.
 */
#include "ProgramFixture.h"

#include "globais/DadosRobot.h"

#include <QCoreApplication>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>

#include <algorithm>

namespace robo::test {
namespace {

using namespace std::chrono_literals;

// Adds the two steps the run tests share: filling the form before a click, and telling when a run
// has fully ended.
class Buttons : public ProgramFixture
{
protected:
    // The day matches the fixture's clock, 14 March 2026 at 10:03:59.9, so a signal at 10:05 is
    // still about a minute ahead when the run starts.
    void fillLogin(const QString& lista)
    {
        ui().lineEdit_email->setText("robo@example.com");
        ui().lineEdit_senha->setText("s3nh@-secreta");
        ui().lineEdit_local_lista->setText(lista);
        ui().spinBox_dia_da_lista->setValue(14);
    }

    // The end of the run and the return of the buttons are separate events, so both are tested;
    // waiting on the run alone could read the window before its buttons are back.
    bool idle()
    {
        return !program().control().run_in_progress() && ui().pushButton_iniciar->isEnabled()
            && !ui().pushButton_parar->isEnabled() && ui().pushButton_salvar_config->isEnabled()
            && ui().pushButton_salvar_manual->isEnabled();
    }
};

// The list holds two signals, but the worker of the first one asks for the stop, so 10:40 is never
// dispatched and EURUSD stands alone in the record.
TEST_F(Buttons, ARunFromIniciarToParar)
{
    TempDir::write(m_dir / "lista.txt", "10:05;EURUSD;CALL;5\n10:40;GBPUSD;PUT;5\n");
    fillLogin(QString::fromStdString((m_dir / "lista.txt").string()));
    ui().radioButton_modo_real->setChecked(true);

    QTest::mouseClick(ui().pushButton_iniciar, Qt::LeftButton);
    // The stop line reaches the log before the buttons are given back, hence a second wait for
    // idle().
    ASSERT_TRUE(run_events_until([this] { return logged("O Robo Foi PARADO."); }, 20s));
    ASSERT_TRUE(run_events_until([this] { return idle(); }, 20s));

    // The last session is the run's; the one before it was made at start-up with no credentials.
    EXPECT_EQ(sessions.back(), "robo@example.com|s3nh@-secreta");
    EXPECT_EQ(dispatched, std::vector<std::string> { "EURUSD" });
    EXPECT_EQ(ui().tabWidget->currentIndex(), 2);
    EXPECT_EQ(ui().label_status_->text().toStdString(), "O Robo Foi PARADO.");
    for (const char* text : { "Logado Com Sucesso.", "Tipo de Lista Normal", "Parando Aplicativo em 20seg..." }) {
        EXPECT_TRUE(logged(text)) << text;
    }
    // The form was saved before the run read it, without the password.
    const std::string saved = TempDir::read(m_dir / "Config.ini");
    EXPECT_NE(saved.find("robo@example.com"), std::string::npos);
    EXPECT_NE(saved.find("modo = real"), std::string::npos);
    EXPECT_EQ(saved.find("s3nh@-secreta"), std::string::npos);
    EXPECT_TRUE(globais().sinais.empty());
}

// Iniciar takes no click from the press that starts a run until the window
// gives it back, after "O Robo Foi PARADO." and its frames, and looks so
// meanwhile; a click the moment it is back starts the next run: none is lost.
TEST_F(Buttons, IniciarLooksDisabledUntilItCanStartARunAndEveryClickOnceBackStartsOne)
{
    TempDir::write(m_dir / "lista.txt", "10:05;EURUSD;CALL;5\n");
    fillLogin(QString::fromStdString((m_dir / "lista.txt").string()));
    QPushButton& iniciar = *ui().pushButton_iniciar;
    program().window().show();
    QCoreApplication::processEvents();
    // A button's face, away from its caption and its rounded corners.
    const auto face = [](QPushButton& button) {
        // The style has to be applied before the grab, or the first sample could differ from later
        // ones for no reason of state.
        button.ensurePolished();
        const QImage look = button.grab().toImage();
        return look.pixel(12, look.height() / 2);
    };
    const QRgb looksEnabled = face(iniciar);

    // Read as the stop's line reaches the view, before any later change of the window.
    std::vector<bool> enabledAtStop;
    std::vector<QRgb> looksAtStop;
    // Ties the connection's life to this scope. Declared after the two vectors, it is destroyed
    // before them, so the handler cannot write to vectors that are gone.
    QObject watch;
    QObject::connect(ui().textEdit_stdout->document(), &QTextDocument::contentsChanged, &watch, [&] {
        const QString text = ui().textEdit_stdout->toPlainText();
        // The document changes for other lines too, so a sample is taken only when the count of
        // stop lines passes the samples held: with one sample, the second stop line gives 2 > 1
        // and adds one, and later lines leave it at 2 > 2.
        if (text.count(QStringLiteral("] - O Robo Foi PARADO.")) > static_cast<int>(enabledAtStop.size())) {
            enabledAtStop.push_back(iniciar.isEnabled());
            looksAtStop.push_back(face(iniciar));
        }
    });
    // Counts runs by the version line each one logs at its start.
    const auto started = [this] {
        const auto lines = plainLines();
        return std::count_if(lines.begin(), lines.end(),
            [](const std::string& line) { return line.find("] - Versão: ") != std::string::npos; });
    };
    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(run_events_until([&] { return iniciar.isEnabled(); }, 20s));
        QTest::mouseClick(&iniciar, Qt::LeftButton);
        // Equality catches both faults: a lost click leaves the count at run - 1 until the
        // timeout, and a click that started two runs would overshoot.
        ASSERT_TRUE(run_events_until([&] { return started() == run; }, 20s)) << started();
        ASSERT_TRUE(run_events_until([&] { return static_cast<int>(enabledAtStop.size()) == run; }, 20s));
    }
    ASSERT_TRUE(run_events_until([this] { return idle(); }, 20s));
    EXPECT_EQ(sessions.size(), 4u); // the idle one of the start-up, then one a run
    // In all three runs the button was still disabled when the stop line arrived.
    EXPECT_EQ(enabledAtStop, std::vector<bool>(3, false));
    for (const QRgb look : looksAtStop) {
        EXPECT_NE(look, looksEnabled) << std::hex << look;
    }
    EXPECT_EQ(face(iniciar), looksEnabled);
}

// An empty list path fails the check before a session is made. The label keeps its text after the
// frame hides, so it can still be read once the window is idle.
TEST_F(Buttons, AFailedCheckGivesIniciarBackAfterItsFrame)
{
    fillLogin(QString());
    QTest::mouseClick(ui().pushButton_iniciar, Qt::LeftButton);
    ASSERT_TRUE(run_events_until([this] { return logged("Lista Não Selecionada. Por Favor Verifique."); }, 10s));
    ASSERT_TRUE(run_events_until([this] { return idle() && ui().frame_resposta_login->isHidden(); }, 10s));
    EXPECT_EQ(ui().label_status_login->text().toStdString(), "Lista Não Selecionada. Por Favor Verifique.");
    EXPECT_EQ(ui().frame_resposta_login->styleSheet().toStdString(), dados_robot::stylePopupError);
    EXPECT_EQ(sessions.size(), 1u); // only the idle one of the start-up
}

// A login that fails says why on the Login tab, beside its message, until the
// frame's next message; the Lista tab's log, though hidden meanwhile, shows its
// newest line when the user turns to it.
TEST_F(Buttons, ALoginFailureShowsItsReasonOnTheLoginTabAndTheLogEndsWithIt)
{
    // Each session copies this text when it is made, so it must be set before the click that
    // creates the run's session.
    login_fails_with = "connection failed: cannot connect to 127.0.0.1: Connection refused";
    TempDir::write(m_dir / "lista.txt", "10:05;EURUSD;CALL;5\n");
    fillLogin(QString::fromStdString((m_dir / "lista.txt").string()));
    program().window().show();
    ui().tabWidget->setCurrentIndex(0);
    // Enough lines before it that the log view scrolls.
    for (int i = 0; i < 40; ++i) {
        program().window().log_func(QStringLiteral("linha %1").arg(i));
    }
    // The client's English error reaches the user in Portuguese, with the address kept as it was.
    const std::string reason
        = "Falha na conexão com a corretora: não foi possível conectar a 127.0.0.1: conexão recusada";

    QTest::mouseClick(ui().pushButton_iniciar, Qt::LeftButton);
    // Iniciar comes back after the frame's last message of the run: a hide would be seen by then.
    ASSERT_TRUE(run_events_until([&] { return logged(reason) && idle(); }, 10s));
    EXPECT_TRUE(ui().frame_resposta_login->isVisible());
    EXPECT_EQ(ui().label_status_login->text().toStdString(), "Ocorreu um erro durante o Login\n" + reason);
    EXPECT_EQ(ui().frame_resposta_login->styleSheet().toStdString(), dados_robot::stylePopupError);
    // The frame grew to hold the reason: the label's text is not cut.
    EXPECT_GE(
        ui().label_status_login->height(), ui().label_status_login->heightForWidth(ui().label_status_login->width()));
    EXPECT_EQ(ui().tabWidget->currentIndex(), 0);

    ui().tabWidget->setCurrentIndex(2);
    QScrollBar* bar = ui().textEdit_stdout->verticalScrollBar();
    // A maximum above zero proves the log is long enough to scroll; without it, value and maximum
    // would both be 0 and the check would pass on an empty view.
    ASSERT_TRUE(run_events_until([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }, 10s))
        << bar->value() << " of " << bar->maximum();

    // A user who scrolled up to read keeps the place as lines arrive.
    bar->setValue(0);
    program().window().log_func(QStringLiteral("mais uma"));
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(Buttons, IniciarWithoutAThreadSaysSoAndTheWindowStaysUsable)
{
    // The fixture compares this with each thread's name as it is started, and throws the system
    // error of exhausted resources for the one that matches.
    cannot_start = "iniciar";
    TempDir::write(m_dir / "lista.txt", "10:05;EURUSD;CALL;5\n");
    fillLogin(QString::fromStdString((m_dir / "lista.txt").string()));
    QTest::mouseClick(ui().pushButton_iniciar, Qt::LeftButton);
    ASSERT_TRUE(run_events_until([this] { return logged("Erro ao Iniciar o Robo."); }, 10s));
    ASSERT_TRUE(run_events_until([this] { return idle(); }, 10s));
    EXPECT_EQ(ui().label_status_login->text().toStdString(), "Erro ao Iniciar o Robo.");
    EXPECT_FALSE(ui().frame_resposta_login->isHidden());
    // That file is for failures at start-up; a run that cannot start reports in the window only.
    EXPECT_FALSE(std::filesystem::exists(m_dir / "error_init.txt"));

    // The same program is kept, so the second click shows that the failed start left nothing
    // behind that blocks a new run.
    cannot_start.clear();
    QTest::mouseClick(ui().pushButton_iniciar, Qt::LeftButton);
    ASSERT_TRUE(run_events_until([this] { return logged("O Robo Foi PARADO."); }, 20s));
    EXPECT_EQ(dispatched, std::vector<std::string> { "EURUSD" });
}

// The handler itself has to notice that no run exists, since the button is enabled by hand here.
TEST_F(Buttons, PararWithoutARunDoesNothing)
{
    program();
    ui().pushButton_parar->setEnabled(true); // as if clicked in the instant a run ended
    QTest::mouseClick(ui().pushButton_parar, Qt::LeftButton);
    // Nothing is expected to happen, so there is no event to wait for: the condition stays false
    // and events are simply processed for the whole 50 ms.
    run_events_until([] { return false; }, 50ms);
    EXPECT_FALSE(globais().parar_aplicativo);
    EXPECT_FALSE(logged("Parando Aplicativo em 20seg..."));
}

TEST_F(Buttons, EachSalvarReportsInItsOwnPagesFrame)
{
    program();
    QTest::mouseClick(ui().pushButton_salvar_config, Qt::LeftButton);
    ASSERT_TRUE(run_events_until([this] { return logged("Configurações Salvas."); }, 10s));
    ASSERT_TRUE(run_events_until([this] { return ui().frame_resposta_configs->isHidden(); }, 10s));
    EXPECT_EQ(ui().label_status_configs->text().toStdString(), "Configurações Salvas.");
    // The other page's label still has the text it had before the save.
    EXPECT_EQ(ui().label_status_manual_configs->text().toStdString(), "Salvando Configurações...");

    // A marker text: if the manual page's save wrote to this label as well, the marker would be
    // gone.
    ui().label_status_configs->setText("antes");
    ui().stackedWidget->setCurrentIndex(1);
    QTest::mouseClick(ui().pushButton_salvar_manual, Qt::LeftButton);
    // The frame is already hidden before the save begins, so hidden alone would be true too early;
    // the text shows that the save has reported.
    ASSERT_TRUE(run_events_until(
        [this] {
            return ui().label_status_manual_configs->text() == "Configurações Salvas."
                && ui().frame_manual_config->isHidden();
        },
        10s));
    EXPECT_EQ(ui().label_status_configs->text().toStdString(), "antes");
    EXPECT_TRUE(ui().frame_resposta_configs->isHidden());
}

// An empty choice stands for a cancelled dialog. The dialog is answered within the click, so the
// results are read at once, without a wait.
TEST_F(Buttons, AbrirSetsThePathAndACancelledDialogChangesNothing)
{
    program();
    ui().lineEdit_local_lista->setText("./lista.txt");
    chosenList.clear();
    QTest::mouseClick(ui().pushButton_abrir_lista, Qt::LeftButton);
    EXPECT_EQ(ui().lineEdit_local_lista->text().toStdString(), "./lista.txt");
    EXPECT_FALSE(logged("Local da Lista:"));

    chosenList = "/dados/sinais.txt";
    QTest::mouseClick(ui().pushButton_abrir_lista, Qt::LeftButton);
    EXPECT_EQ(ui().lineEdit_local_lista->text().toStdString(), "/dados/sinais.txt");
    EXPECT_EQ(globais().local_lista.get(), "/dados/sinais.txt");
    EXPECT_TRUE(logged("Local da Lista: /dados/sinais.txt"));
}

// The first double-click on a row arms it and asks for confirmation; a second on the same row
// cancels the signal. The fixture leaves the arming time at its full length, so both fit in it.
TEST_F(Buttons, ADoubleClickOnTheSignalTableArmsThatRowAndOnlyItsOwnSecondDoubleClickCancelsIt)
{
    program();
    std::vector<SignalRecordPtr> records;
    for (const int number : { 0, 1 }) {
        auto record = std::make_shared<SignalRecord>();
        record->datetime = number == 0 ? "10:30:00 14/03/2026" : "10:31:00 14/03/2026";
        record->number = number;
        // The signal map is shared with the program's threads and is changed under its lock. The
        // test keeps the same record pointers, so it sees the cancel flags the program sets.
        const std::lock_guard guard(globais().lock);
        globais().sinais[record->datetime].push_back(record);
        records.push_back(record);
    }
    const auto asked = [this] {
        const std::vector<std::string> lines = plainLines();
        return std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.ends_with("Clique Novamente em até 5s Para Cancelar o Sinal.");
        });
    };
    emit ui().tableWidget_entradas->cellDoubleClicked(0, 3);
    EXPECT_EQ(asked(), 1);
    emit ui().tableWidget_entradas->cellDoubleClicked(1, 3); // another row: its own confirmation is asked
    EXPECT_EQ(asked(), 2);
    EXPECT_FALSE(logged("Número: 2 | Cancelado Pelo Usuário."));
    EXPECT_FALSE(records[0]->cancel);
    EXPECT_FALSE(records[1]->cancel);
    // A different column of the armed row: only the row counts. Numbers are shown from one, so the
    // record numbered 1 is logged as 2.
    emit ui().tableWidget_entradas->cellDoubleClicked(1, 5);
    EXPECT_TRUE(logged("Número: 2 | Cancelado Pelo Usuário."));
    EXPECT_TRUE(records[1]->cancel);
    // The cancelling double-click asks for no further confirmation.
    EXPECT_EQ(asked(), 2);
    EXPECT_FALSE(records[0]->cancel);
    EXPECT_FALSE(logged("Número: 1 | Cancelado Pelo Usuário."));
}

} // namespace
} // namespace robo::test
