/*
 * Builds the main window and ties it to the robot: reports arriving through the signal hub end in
 * its log, status line, display and status frames, and its form is copied to and from the
 * configuration record. Construction makes the hub first, then the reporter that speaks through
 * it, then the connections to the window's slots. Much of the work is handed to helpers, with the
 * window supplying its widgets and the shared state from globais(). A save goes from form to
 * record to file; a load ends by filling the form and logging what could not be used.
 */
#include "gui/MainWindow.h"

#include "globais/DadosRobot.h"
#include "globais/Globais.h"
#include "globais/GlobalConfig.h"
#include "gui/ConfigBinding.h"
#include "gui/GuiReporter.h"
#include "gui/QtText.h"
#include "gui/RunDisplay.h"
#include "gui/Sinais.h"
#include "gui/WindowReporting.h"
#include "gui/download/ListDownloadWindow.h"
#include "gui/images/Images.h"
#include "robot/RunLog.h"
#include "util/LibraryText.h"

#include "MainWindowForm.h"
#include "ui_MainWindow.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QIcon>
#include <QPixmap>

#include <exception>

namespace robo {

namespace {

const QString kLoadFailed = QStringLiteral("Erro ao Carregar Configurações.\nUtilizando o Padrão.");
const QString kSaveFailed = QStringLiteral("Erro ao Salvar Configurações em Config.ini.");

} // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
    , m_ui(std::make_unique<Ui::MainWindow>())
{
    register_images();
    setStyleSheet(qtext(dados_robot::style_robot));
    // The widgets exist from here on. The steps below use them, and the display is given pointers
    // to them, so setupUi has to run first.
    m_ui->setupUi(this);
    complete_main_window_form(*m_ui, *this);
    config_sinais();
    manutencao();
    m_display = std::make_unique<RunDisplay>(RunDisplayWidgets { m_ui->lineEdit_saldo, m_ui->lineEdit_ganho,
        m_ui->lineEdit_wins, m_ui->lineEdit_hits, m_ui->lineEdit_stop_win, m_ui->lineEdit_stop_loss,
        m_ui->lineEdit_porcentagem_de_wins, m_ui->tableWidget_entradas, m_ui->tableWidget_noticias });
}

// Defaulted here, where the types held by the unique_ptr members are complete, as deleting them
// requires.
MainWindow::~MainWindow() = default;

// The caller shares ownership, so the reporter may outlive the window; its reports are then
// dropped because the hub is gone.
std::shared_ptr<RunReporter> MainWindow::reporter() const
{
    return m_reporter;
}

void MainWindow::config_sinais()
{
    m_download = new ListDownloadWindow(
        m_ui->lineEdit_local_lista, m_ui->spinBox_dia_da_lista, &list_download_settings_from_file,
        [this](const QString& line) {
            // A failed download is looked for in the day's log as any run's failure is.
            log_func(line);
            log_file_only(line.toStdString());
        },
        this);
    // The hub has to exist before the reporter and the connections. The window owns it, while the
    // reporter holds a QPointer that turns null when the hub is destroyed.
    m_sinais = std::make_unique<Sinais>();
    m_reporter = std::make_shared<GuiReporter>(m_sinais.get());

    Sinais* hub = m_sinais.get();
    connect(hub, &Sinais::log, this, &MainWindow::log_func);
    connect(hub, &Sinais::status, this, &MainWindow::status_att);
    // The buttons' save reports its own outcome; a save asked through the hub
    // has nobody else to say that the file was not written.
    connect(hub, &Sinais::save_config, this, [this] {
        if (!save_config_gui()) {
            emit m_sinais->log(kSaveFailed);
        }
    });
    connect(hub, &Sinais::load_config, this, &MainWindow::load_config_gui);
    connect(hub, &Sinais::refresh_dados, this, &MainWindow::refresh_view);
    connect(hub, &Sinais::frame_login_status, this, &MainWindow::framer_login_status_msg);
    connect(hub, &Sinais::frame_lista_status, this, &MainWindow::framer_lista_status_msg);
    connect(hub, &Sinais::frame_config_status, this, &MainWindow::framer_config_status_msg);
}

// All positions hang on d, the top of the first field: with d = 100 the two fields start at 100
// and 170, the mode row at 240 and the buttons at 290, so the block moves as a whole.
void MainWindow::place_login_block(int d)
{
    Ui::MainWindow& ui = *m_ui;
    ui.lineEdit_email->setGeometry(320, d, 360, 60);
    ui.lineEdit_senha->setGeometry(320, d + 70, 360, 60);
    ui.label_modo->setGeometry(320, d + 140, 61, 31);
    ui.radioButton_modo_real->setGeometry(530, d + 140, 106, 31);
    ui.radioButton_modo_demo->setGeometry(390, d + 140, 106, 31);
    ui.pushButton_iniciar->setGeometry(320, d + 190, 151, 41);
    ui.pushButton_parar->setGeometry(530, d + 190, 151, 41);
}

void MainWindow::manutencao()
{
    Ui::MainWindow& ui = *m_ui;
    QIcon icon;
    icon.addPixmap(QPixmap(qtext(dados_robot::local_icon)), QIcon::Normal, QIcon::Off);
    setWindowIcon(icon);
    setStyleSheet(qtext(dados_robot::style_robot));
    ui.frame_logo_robo->setGeometry(dados_robot::frame_logo_x, dados_robot::frame_logo_y,
        dados_robot::frame_logo_largura, dados_robot::frame_logo_altura);
    place_login_block(dados_robot::distance_email_edit);
    for (QFrame* frame : { ui.frame_resposta_login, ui.frame_resposta_configs, ui.frame_resposta_lista }) {
        frame->hide();
        frame->setStyleSheet(qtext(dados_robot::stylePopupOk));
    }
    ui.frame_manual_config->hide();
    connect(ui.pushButton_configurar_manual, &QPushButton::clicked, this, &MainWindow::configurar_manual_button);
    connect(ui.pushButton_voltar_manual, &QPushButton::clicked, this, &MainWindow::voltar_manual_button);
    ui.pushButton_parar->setEnabled(false);
    int column = 0;
    // The widths go to columns 0 to 6 in order, and the next list to columns 0 to 2 of the news
    // table. A column inserted in the form needs its width at the same place in the list.
    for (const int width : { 100, 90, 120, 90, 90, 280, 120 })
        ui.tableWidget_entradas->setColumnWidth(column++, width);
    column = 0;
    for (const int width : { 90, 80, 220 })
        ui.tableWidget_noticias->setColumnWidth(column++, width);
    connect(ui.pushButton_download_lista, &QPushButton::clicked, this, &MainWindow::download_gui_open);
    follow_newest_line(*ui.textEdit_stdout);
    // The status line carries texts from the run; never read them as markup.
    ui.label_status_->setTextFormat(Qt::PlainText);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The base class handles the event first, and closed() goes out only if it is still accepted,
    // so a refused close tells listeners nothing.
    QMainWindow::closeEvent(event);
    if (event->isAccepted()) {
        emit closed();
    }
}

void MainWindow::log_func(const QString& msg)
{
    append_log_line(*m_ui->textEdit_stdout, msg);
}

void MainWindow::status_att(const QString& status)
{
    m_ui->label_status_->setText(status);
}

// The three frame slots differ just in the frame and label they pass to show_status_frame.
void MainWindow::framer_login_status_msg(const QString& msg, bool good, bool showhide)
{
    show_status_frame(*m_ui->frame_resposta_login, *m_ui->label_status_login, msg, good, showhide);
}

void MainWindow::framer_lista_status_msg(const QString& msg, bool good, bool showhide)
{
    show_status_frame(*m_ui->frame_resposta_lista, *m_ui->label_status_lista, msg, good, showhide);
}

void MainWindow::framer_config_status_msg(const QString& msg, bool good, bool showhide)
{
    show_status_frame(*m_ui->frame_resposta_configs, *m_ui->label_status_configs, msg, good, showhide);
}

void MainWindow::refresh_view()
{
    m_display->refresh(globais());
}

void MainWindow::set_item_table(int x, int y, const QString& msg)
{
    // The robo:: prefix is needed because the member of the same name hides the free function.
    robo::set_item_table(*m_ui->tableWidget_entradas, globais().linhas_tabela_de_entradas, x, y, msg);
}

void MainWindow::set_item_table_noticias(int x, int y, const QString& msg)
{
    robo::set_item_table(*m_ui->tableWidget_noticias, globais().linhas_tabela_de_noticias, x, y, msg);
}

bool MainWindow::save_config_gui()
{
    // Saving also empties the entries table, and linhas_tabela_de_entradas goes back to 0 with it
    // so that the count agrees with the rows.
    m_ui->tableWidget_entradas->clearContents();
    m_ui->tableWidget_entradas->setRowCount(0);
    globais().linhas_tabela_de_entradas = 0;
    // The form goes into the record before saveconfig runs, and a failed write does not undo this:
    // the record keeps the new values.
    save_form(*this, globais().configs);
    bool written = false;
    try {
        written = saveconfig();
    } catch (const std::exception&) {
        written = false; // reported below like any failed write
    }
    // Sent on success and failure alike, since a standard exception from saveconfig has been
    // turned into false above.
    emit config_saved(written);
    return written;
}

void MainWindow::load_config_gui()
{
    bool retornar = true;
    std::string damaged;
    try {
        // The damaged line is taken from the report now and logged at the end. retornar turns
        // false only after loadconfig has returned, so an exception there is logged by its own
        // line and not by kLoadFailed.
        if (const ConfigLoadReport report = load_config_report(); !report.passed) {
            damaged = damaged_config_line(report);
            loadconfig(); // the check has just put the default text in place
            retornar = false;
        }
    } catch (const std::exception& error) {
        // Start-up goes on with what the record holds; the form shows it.
        emit m_sinais->log(
            QStringLiteral("Erro ao ler Config.ini: %1").arg(qtext(library_text_in_portuguese(error.what()))));
    }
    // Runs after a passed check, a failed one or a caught exception, so the form is filled from
    // the record in each case.
    const QStringList problems = load_form(*this, globais().configs);
    for (const QString& line : problems)
        emit m_sinais->log(line);
    if (!retornar) {
        emit m_sinais->log(kLoadFailed);
        if (!damaged.empty())
            emit m_sinais->log(qtext(damaged));
    }
}

void MainWindow::configurar_manual_button()
{
    // Page 1 here and page 0 in voltar_manual_button are positions in stackedWidget; a page
    // inserted before them would shift both.
    m_ui->stackedWidget->setCurrentIndex(1);
}

void MainWindow::voltar_manual_button()
{
    m_ui->stackedWidget->setCurrentIndex(0);
}

void MainWindow::download_gui_open()
{
    m_download->download_gui_open();
}

void MainWindow::carregar_lista_download()
{
    m_download->carregar_lista_download();
}

void MainWindow::salvar_lista_download()
{
    m_download->salvar_lista_download();
}

} // namespace robo
