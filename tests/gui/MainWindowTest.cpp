/*
 * Drives a real main window through its widgets and reads the result back from them. The window is
 * built at the first call of window() or ui(), so files it needs in the working directory are
 * written before that. Reports from a run thread and the download both finish outside the calls
 * that start them, so a test has to run the event loop before it looks. A saved list comes back to
 * the main window as a file path and a day.
 */
#include "EventWait.h"
#include "MainWindowFixture.h"

#include "globais/DadosRobot.h"
#include "globais/Globais.h"
#include "gui/Sinais.h"
#include "gui/download/ListDownloadWindow.h"
#include "robot/RunReporter.h"

#include "brokersim/ListRoutes.h"
#include "brokersim/SimBroker.h"

#include "ui_DownlaodList.h"

#include <QMainWindow>
#include <QSignalSpy>
#include <QTest>

#include <thread>

namespace robo {
namespace {

using namespace std::chrono_literals;

class MainWindowLook : public test::MainWindowFixture
{
};

TEST_F(MainWindowLook, StartsWithTheProductLook)
{
    EXPECT_EQ(window().styleSheet().toStdString(), dados_robot::style_robot);
    EXPECT_FALSE(window().windowIcon().isNull());
    EXPECT_FALSE(ui().pushButton_parar->isEnabled());
    EXPECT_TRUE(ui().pushButton_iniciar->isEnabled());
    // isHidden tells whether the frame itself was hidden; isVisible would be false for every
    // widget here, as the window is not shown.
    for (QFrame* frame :
        { ui().frame_resposta_login, ui().frame_resposta_configs, ui().frame_resposta_lista, ui().frame_manual_config })
        EXPECT_TRUE(frame->isHidden()) << frame->objectName().toStdString();
    EXPECT_EQ(ui().frame_resposta_configs->styleSheet().toStdString(), dados_robot::stylePopupOk);
    EXPECT_EQ(ui().frame_logo_robo->geometry(), QRect(50, 80, 900, 300));

    const int signal_widths[] = { 100, 90, 120, 90, 90, 280, 120 };
    for (int c = 0; c < 7; ++c)
        EXPECT_EQ(ui().tableWidget_entradas->columnWidth(c), signal_widths[c]) << c;
    const int news_widths[] = { 90, 80, 220 };
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(ui().tableWidget_noticias->columnWidth(c), news_widths[c]) << c;
}

TEST_F(MainWindowLook, TheLoginBlockFollowsTheEmailFieldsHeight)
{
    // Positions for an e-mail field at y 400. With d at 300 all seven move up by 100, so the start
    // button goes from 590 to 490.
    const QRect expected[] = { { 320, 400, 360, 60 }, { 320, 470, 360, 60 }, { 320, 540, 61, 31 },
        { 530, 540, 106, 31 }, { 390, 540, 106, 31 }, { 320, 590, 151, 41 }, { 530, 590, 151, 41 } };
    QWidget* const block[] = { ui().lineEdit_email, ui().lineEdit_senha, ui().label_modo, ui().radioButton_modo_real,
        ui().radioButton_modo_demo, ui().pushButton_iniciar, ui().pushButton_parar };
    const QRect logo = ui().frame_logo_robo->geometry();
    // Going from 400 to 300 shows that positions are set from d and not added to the last ones.
    for (int d : { 400, 300 }) {
        window().place_login_block(d);
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(block[i]->geometry(), expected[i].translated(0, d - 400)) << block[i]->objectName().toStdString();
    }
    EXPECT_EQ(ui().frame_logo_robo->geometry(), logo);
}

TEST_F(MainWindowLook, ThePageAndDownloadButtonsEachRunTheirActionOnce)
{
    QTest::mouseClick(ui().pushButton_configurar_manual, Qt::LeftButton);
    EXPECT_EQ(ui().stackedWidget->currentWidget(), ui().page_manual);
    QTest::mouseClick(ui().pushButton_voltar_manual, Qt::LeftButton);
    EXPECT_EQ(ui().stackedWidget->currentWidget(), ui().page_principal);

    EXPECT_FALSE(window().download_window().download_gui_open_tr());
    QTest::mouseClick(ui().pushButton_download_lista, Qt::LeftButton);
    EXPECT_TRUE(window().download_window().download_gui_open_tr());
    ASSERT_NE(window().download_window().windows_download(), nullptr);
    EXPECT_TRUE(window().download_window().windows_download()->isVisible());
}

TEST_F(MainWindowLook, ReportsFromARunThreadReachTheirWidgets)
{
    window().show();
    const std::shared_ptr<RunReporter> reporter = window().reporter();
    std::thread run([reporter] {
        reporter->status("Hora: 10:00:00 | Corretora: <b>10:00:01</b>");
        reporter->frame_login_status("Logado Com Sucesso.", true, true);
        reporter->frame_lista_status("Senha ou e-mail incorretos.", false, true);
        reporter->frame_config_status("Configurações Salvas.", true, true);
        // Same text with the last flag false: the frame shown a line earlier goes away again.
        reporter->frame_config_status("Configurações Salvas.", true, false);
        reporter->log("Carregado 3 Sinais.");
    });
    run.join();
    // The log line is sent last, so once it shows, the reports before it have been handled too.
    ASSERT_TRUE(test::run_events_until([&] { return !ui().textEdit_stdout->toPlainText().isEmpty(); }, 5s));
    EXPECT_EQ(ui().label_status_->text(), "Hora: 10:00:00 | Corretora: <b>10:00:01</b>");
    EXPECT_EQ(ui().label_status_->textFormat(), Qt::PlainText);
    EXPECT_TRUE(ui().frame_resposta_login->isVisible());
    EXPECT_EQ(ui().label_status_login->text(), "Logado Com Sucesso.");
    // Asked relative to the tab, since a frame on a tab that is not in front counts as invisible.
    EXPECT_TRUE(ui().frame_resposta_lista->isVisibleTo(ui().lista_tab));
    EXPECT_EQ(ui().frame_resposta_lista->styleSheet().toStdString(), dados_robot::stylePopupError);
    EXPECT_TRUE(ui().frame_resposta_configs->isHidden());
    EXPECT_TRUE(ui().textEdit_stdout->toPlainText().endsWith("] - Carregado 3 Sinais."));
}

TEST_F(MainWindowLook, TheSignalTableWritersUseTheRobotStateCounters)
{
    // The counter lives outside the window and could hold a row from an earlier test.
    globais().linhas_tabela_de_entradas = 0;
    window().set_item_table(2, 6, "8.7");
    EXPECT_EQ(ui().tableWidget_entradas->rowCount(), 3);
    // It holds the highest row written, not the number of rows: row 2 makes three rows.
    EXPECT_EQ(globais().linhas_tabela_de_entradas.load(), 2);
    window().set_item_table_noticias(0, 2, "Payroll");
    EXPECT_EQ(ui().tableWidget_noticias->item(0, 2)->text(), "Payroll");
}

class MainWindowDownload : public test::MainWindowFixture
{
};

// The whole road as the user takes it: settings in the working directory,
// the simulated list server, the Download button and the two window buttons.
// The run then trades the saved list on the day it was fetched for.
TEST_F(MainWindowDownload, ASavedListBecomesTheCurrentListOnItsDay)
{
    test::TempDir server_dir;
    sim::SimOptions options;
    options.dir = server_dir.path();
    sim::SimBroker server(options);
    server.start();
    sim::register_list_routes(server, server_dir.path());
    std::filesystem::copy_file(server.ca_file(), m_dir / "cacert.pem");
    // Written once the port is known and before the window exists. nivel_lista gives the 2 of the
    // key; the 28 and the 5m come from the form below, which makes davazelt_lista:2:28:5m:smg.
    test::TempDir::write(m_dir / "Servidores.ini",
        "[SERVIDORES]\nlistas = https://127.0.0.1:" + std::to_string(server.port()) + "/listas\nnivel_lista = 2\n");
    test::TempDir::write(server_dir / sim::list_file_name("davazelt_lista:2:28:5m:smg"), "M5;EURUSD;15:00;PUT\n");
    // 27 differs from the 28 downloaded, so saving has a day to change.
    ui().spinBox_dia_da_lista->setValue(27);

    QTest::mouseClick(ui().pushButton_download_lista, Qt::LeftButton);
    Ui::DownlaodList& form = *window().download_window().uis_windows_download();
    form.spinBox->setValue(28);
    QTest::mouseClick(form.radioButton_lista_5m_2, Qt::LeftButton);
    // The spy records only signals sent after it is made, so it comes before the press.
    QSignalSpy shown(&window().download_window(), &ListDownloadWindow::list_shown);
    // A press without a release is enough to set off both buttons of this form.
    QTest::mousePress(form.pushButton, Qt::LeftButton);
    ASSERT_TRUE(shown.wait(10000)); // the fetch runs off the GUI thread
    EXPECT_EQ(form.textEdit->toPlainText(), "M5;EURUSD;15:00;PUT\n");
    QTest::mousePress(form.pushButton_salvar_download_lista, Qt::LeftButton);
    EXPECT_EQ(form.textEdit->toPlainText(), "Lista Salva Com Sucesso. Lista Dia Alterado de 27 Para 28.");
    // The path is relative to the working directory, which is the fixture's folder; the file is
    // read back from there.
    EXPECT_EQ(ui().lineEdit_local_lista->text(), "./lista_download.txt");
    EXPECT_EQ(ui().spinBox_dia_da_lista->value(), 28);
    EXPECT_EQ(test::TempDir::read(m_dir / "lista_download.txt"), "M5;EURUSD;15:00;PUT\n");
}

} // namespace
} // namespace robo
