#pragma once

#include <QMainWindow>
#include <QString>

#include <memory>

namespace Ui {
class MainWindow;
}

namespace robo {

class GuiReporter;
class ListDownloadWindow;
class RunDisplay;
class RunReporter;
class Sinais;

// The main window: the form's widget tree, the hub through which other
// threads report to it, and the slots that show those reports, bind the
// configuration form and open the list-download window. Everything here runs
// on the GUI thread; other threads speak to it only through reporter().
class MainWindow final : public QMainWindow
{
    Q_OBJECT

public:
    // Registers the images, applies the product style sheet, builds the form,
    // wires the hub (config_sinais) and applies the start-up look
    // (manutencao). The caller then connects the run's buttons, sets the
    // title, emits the hub's load_config and shows the window.
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    Ui::MainWindow& ui() { return *m_ui; }
    Sinais& sinais() { return *m_sinais; }
    // The core's reporting interface, delivering through the hub; safe to
    // call from any thread, and to keep beyond a run.
    std::shared_ptr<RunReporter> reporter() const;
    ListDownloadWindow& download_window() { return *m_download; }

    // Places the seven widgets of the login block with the e-mail field at y = d.
    void place_login_block(int d);

signals:
    // The window was closed: the program ends, whatever other window is open.
    void closed();

    // After every save of the form: whether "Config.ini" was written. Lets
    // a thread that asked for the save through the hub wait for it to end.
    void config_saved(bool written);

public slots:
    void log_func(const QString& msg);
    void status_att(const QString& status);
    void framer_login_status_msg(const QString& msg, bool good, bool showhide);
    void framer_lista_status_msg(const QString& msg, bool good, bool showhide);
    void framer_config_status_msg(const QString& msg, bool good, bool showhide);

    void refresh_view();
    void set_item_table(int x, int y, const QString& msg);
    void set_item_table_noticias(int x, int y, const QString& msg);

    // The form into the record and "Config.ini"; false when the file could
    // not be written, which the caller reports.
    bool save_config_gui();
    void load_config_gui();
    void configurar_manual_button();
    void voltar_manual_button();

    void download_gui_open();
    void carregar_lista_download();
    void salvar_lista_download();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void config_sinais();
    void manutencao();

    std::unique_ptr<Ui::MainWindow> m_ui;
    std::unique_ptr<Sinais> m_sinais;
    std::shared_ptr<GuiReporter> m_reporter;
    ListDownloadWindow* m_download = nullptr;
    std::unique_ptr<RunDisplay> m_display;
};

} // namespace robo
