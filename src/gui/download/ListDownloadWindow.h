#pragma once

#include "gui/download/ListRequest.h"
#include "util/ThreadGroup.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QLineEdit;
class QMainWindow;
class QSpinBox;

namespace Ui {
class DownlaodList;
}

namespace robo {

// Where lists come from: the list server's URL and the user's list level,
// both settings of "Servidores.ini" (keys `listas` and `nivel_lista`).
struct ListDownloadSettings
{
    std::optional<ListFetchOptions> fetch; // none: no list server configured
    std::optional<int> nivel = 1; // 1 when not set; none: set to what is no level
    std::string refused = {}; // why the server's setting cannot be used, naming its key
};

ListDownloadSettings list_download_settings_from_file();

// The list-download window: fetch the list of a day from the list server,
// show it as plain text (it may be edited), and save it as the robot's
// current list, on the day it was fetched for. Each opening replaces the
// previous window with a fresh one.
//
// The fetch runs on a thread of its own, so the windows keep working while a
// slow server answers; meanwhile the text area says so, and a save finds no
// list there. Its result comes back to the GUI thread and is shown if it is
// the last one asked for in the window still open.
class ListDownloadWindow final : public QObject
{
    Q_OBJECT

public:
    static inline const QString kListFile = QStringLiteral("./lista_download.txt");
    static inline const QString kEmpty = QStringLiteral("Lista Vazia.");
    static inline const QString kNotSaved = QStringLiteral("Lista Vazia Não Salva.");
    static inline const QString kSaved = QStringLiteral("Lista Salva Com Sucesso.");
    static inline const QString kLoading = QStringLiteral("Carregando Lista...");

    using SettingsSource = std::function<ListDownloadSettings()>;
    using Logger = std::function<void(const QString&)>;

    // `list_path` and `list_day` are the main window's current-list field and
    // its Lista Dia, set after a successful save: the run trades the list on
    // that day. Settings are read at each fetch.
    ListDownloadWindow(
        QLineEdit* list_path, QSpinBox* list_day, SettingsSource settings, Logger log, QObject* parent = nullptr);
    // Waits for the fetches still running (each has its bound).
    ~ListDownloadWindow() override;

    bool download_gui_open_tr() const { return m_opened_once; }
    QMainWindow* windows_download() const { return m_window.get(); }
    Ui::DownlaodList* uis_windows_download() const { return m_form.get(); }

    // Waits for every fetch still running (each has its bound); their answers
    // are then queued for the GUI thread.
    void wait_for_fetches() { m_fetches.join(); }

    // The key the current window's choices give, as the fetch sends it.
    std::string current_key(int nivel) const;

signals:
    // A press of the load button has its outcome in the text area.
    void list_shown();

public slots:
    void download_gui_open();
    void carregar_lista_download();
    void salvar_lista_download();

private:
    void showReply(std::uint64_t request, int day, const ListReply& reply);

    QPointer<QLineEdit> m_list_path;
    QPointer<QSpinBox> m_list_day;
    SettingsSource m_settings;
    Logger m_log;
    bool m_opened_once = false;
    std::unique_ptr<QMainWindow> m_window;
    std::unique_ptr<Ui::DownlaodList> m_form;
    std::uint64_t m_request = 0; // the last fetch asked for; older answers are dropped
    std::optional<int> m_shown_day; // the day of the fetched list in the text area
    ThreadGroup m_fetches; // last: joined before the form goes
};

} // namespace robo
