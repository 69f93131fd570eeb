/*
 * Checks how the program comes up, how it ends and how it reports a failure to start. Each test
 * works in the fixture's fresh folder, where Config.ini is read or created while program() builds
 * the window. Files must therefore be in place before that call, and m_program.reset() is needed
 * before a second start within one test.
 */
#include "ProgramFixture.h"

#include "globais/DadosRobot.h"
#include "gui/download/ListDownloadWindow.h"

#include <QApplication>
#include <QMainWindow>
#include <QTimer>

#include <algorithm>
#include <filesystem>

namespace robo::test {
namespace {

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class StartUp : public ProgramFixture
{
};

TEST_F(StartUp, TheWindowComesUpIdleWithTheProductTitleAndNoStatusFrames)
{
    program();
    EXPECT_EQ(program().window().windowTitle().toStdString(), "Dava Zelt - 3.0");
    EXPECT_TRUE(program().window().isVisible());
    EXPECT_TRUE(ui().pushButton_iniciar->isEnabled());
    EXPECT_FALSE(ui().pushButton_parar->isEnabled());
    EXPECT_TRUE(ui().pushButton_salvar_config->isEnabled());
    // Hidden is asked for rather than not visible, because a frame on a tab that is not showing is
    // invisible even when it was never hidden itself.
    for (QFrame* frame : { ui().frame_resposta_login, ui().frame_resposta_configs, ui().frame_resposta_lista,
             ui().frame_manual_config }) {
        EXPECT_TRUE(frame->isHidden()) << frame->objectName().toStdString();
    }
    EXPECT_TRUE(std::filesystem::exists(m_dir / "Config.ini"));
    EXPECT_TRUE(ui().radioButton_modo_demo->isChecked());
    EXPECT_TRUE(ui().radioButton_entrada_fixa_config->isChecked());
    // An idle session with no credentials, and the manual model ready.
    ASSERT_NE(program().control().corretora(), nullptr);
    EXPECT_FALSE(program().control().corretora()->logged().logged);
    // Email and password are joined by a bar, so a lone bar is one session with both empty.
    EXPECT_EQ(sessions, std::vector<std::string> { "|" });
    EXPECT_NE(globais().manual_obj, nullptr);
    EXPECT_FALSE(program().control().run_in_progress());
}

// The program's event loop, as main() runs it, ends when the main window
// closes, with the list-download window open or not.
TEST_F(StartUp, ClosingTheMainWindowEndsTheEventLoopWhateverOtherWindowIsOpen)
{
    for (const bool download_open : { false, true }) {
        program();
        if (download_open) {
            program().window().download_window().download_gui_open();
            ASSERT_TRUE(program().window().download_window().windows_download()->isVisible());
        }
        // Taken right after the close, while the loop still runs, to prove that the second round
        // really ends with another window on screen.
        bool others_open = false;
        // Runs once exec() is processing events; closing before that would ask a loop that has not
        // started to quit.
        QTimer::singleShot(0, [&] {
            program().window().close();
            const QWidgetList windows = QApplication::topLevelWidgets();
            others_open = std::any_of(windows.begin(), windows.end(), [](QWidget* w) { return w->isVisible(); });
        });
        // A bound on a loop that would otherwise never end, not a wait.
        QTimer never_ended;
        never_ended.setSingleShot(true);
        // Status 1 tells this forced exit from the normal 0, so a loop that hangs fails the check
        // below.
        QObject::connect(&never_ended, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        never_ended.start(20000);
        EXPECT_EQ(QApplication::exec(), 0) << "download window open: " << download_open;
        EXPECT_EQ(others_open, download_open);
        // Takes the download window down with the program, so the next round builds both afresh.
        m_program.reset();
    }
}

// The damaged file does hold an email, yet none is shown: the defaults replace it as a whole, and
// the old file is kept as Config.ini.bak.
TEST_F(StartUp, LoadsWhateverConfigIniHoldsWithoutFailing)
{
    struct Case
    {
        const char* name;
        const char* content; // null: no file
        bool defaults_message;
        int payout_shown;
        const char* email_shown;
    } cases[] = {
        { "missing", nullptr, false, 50, "" },
        { "damaged", "[LOGIN]\nemail = a@b.c\n", true, 50, "" },
        { "hand-edited", nullptr, false, 50, "eu@exemplo.com" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous program has to go before its files are removed, so that the next one starts
        // from this case's file alone.
        m_program.reset();
        std::filesystem::remove(m_dir / "Config.ini");
        std::filesystem::remove(m_dir / "Config.ini.bak");
        if (c.content != nullptr) {
            TempDir::write(m_dir / "Config.ini", c.content);
        } else if (std::string(c.name) == "hand-edited") {
            // The content is null here as well, so the name tells this case from the missing file.
            std::string text(config_default);
            // The lengths are those of the searched texts, 10 and 18 characters. If the default
            // text no longer held one of them, replace() would throw and the test would fail.
            text.replace(text.find("email = ''"), 10, "email = eu@exemplo.com");
            text.replace(text.find("payout_minimo = 50"), 18, "payout_minimo = 30");
            TempDir::write(m_dir / "Config.ini", text);
        }
        program();
        EXPECT_TRUE(std::filesystem::exists(m_dir / "Config.ini"));
        EXPECT_EQ(logged("Utilizando o Padrão."), c.defaults_message);
        EXPECT_EQ(std::filesystem::exists(m_dir / "Config.ini.bak"), c.defaults_message);
        EXPECT_EQ(ui().spinBox_payout_minimo->value(), c.payout_shown);
        EXPECT_EQ(ui().lineEdit_email->text().toStdString(), c.email_shown);
        EXPECT_FALSE(ui().pushButton_parar->isEnabled());
    }
}

// The returned 1 serves as the exit status. A line break in the message is written to the file as
// a backslash and n, keeping one line per failure, while the terminal shows a space.
TEST_F(StartUp, AFailureIsAppendedAsOneLineAndEndsWithANonZeroStatus)
{
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(report_startup_failure("primeira"), 1);
    EXPECT_EQ(report_startup_failure("segunda\nlinha"), 1);
    EXPECT_EQ(TempDir::read(m_dir / "error_init.txt"), "primeira\nsegunda\\nlinha\n");
    std::filesystem::remove(m_dir / "error_init.txt");
    // An empty message still adds a line to the file, and the terminal sentence then ends without
    // a colon.
    EXPECT_EQ(report_startup_failure(""), 1);
    EXPECT_TRUE(std::filesystem::exists(m_dir / "error_init.txt"));
    EXPECT_EQ(TempDir::read(m_dir / "error_init.txt"), "\n");
    // The file cannot be written: the terminal still says why.
    std::filesystem::remove(m_dir / "error_init.txt");
    // A folder with the file's name makes opening it for writing fail.
    std::filesystem::create_directory(m_dir / "error_init.txt");
    EXPECT_EQ(report_startup_failure("terceira"), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
        "Ocorreu um erro ao iniciar o Robo: primeira\n"
        "Ocorreu um erro ao iniciar o Robo: segunda linha\n"
        "Ocorreu um erro ao iniciar o Robo.\n"
        "Ocorreu um erro ao iniciar o Robo: terceira\n");
}

} // namespace
} // namespace robo::test
