#include "gui/download/ListDownloadWindow.h"

#include "brokercon/BrokerSession.h"
#include "globais/DadosRobot.h"
#include "gui/QtText.h"
#include "util/Numbers.h"
#include "util/ServerSettings.h"

#include "ui_DownlaodList.h"

#include <QButtonGroup>
#include <QDate>
#include <QIcon>
#include <QLineEdit>
#include <QMainWindow>
#include <QPixmap>
#include <QSaveFile>
#include <QSpinBox>

#include <algorithm>
#include <array>
#include <exception>
#include <utility>

namespace robo {

namespace {

template <std::size_t N>
std::string_view first_checked(const std::array<std::pair<QRadioButton*, std::string_view>, N>& choices)
{
    for (const auto& [button, suffix] : choices) {
        if (button->isChecked())
            return suffix;
    }
    return {};
}

// What the window itself puts in the text area, never a list to save.
bool is_status_text(const QString& text)
{
    return text.isEmpty() || text == ListDownloadWindow::kEmpty || text == ListDownloadWindow::kNotSaved
        || text == ListDownloadWindow::kLoading || text.startsWith(ListDownloadWindow::kSaved);
}

} // namespace

ListDownloadSettings list_download_settings_from_file()
{
    ListDownloadSettings settings;
    if (const auto url = server_setting("listas")) {
        settings.refused = port_refusal("listas", *url);
        if (settings.refused.empty()) {
            ListFetchOptions fetch;
            fetch.url = *url;
            settings.fetch = std::move(fetch);
        }
    }
    if (const auto level = server_setting("nivel_lista")) {
        const auto whole = parse_whole(*level);
        settings.nivel
            = whole && *whole >= 0 && *whole <= 1'000'000 ? std::optional(static_cast<int>(*whole)) : std::nullopt;
    }
    return settings;
}

ListDownloadWindow::ListDownloadWindow(
    QLineEdit* list_path, QSpinBox* list_day, SettingsSource settings, Logger log, QObject* parent)
    : QObject(parent)
    , m_list_path(list_path)
    , m_list_day(list_day)
    , m_settings(std::move(settings))
    , m_log(std::move(log))
{
}

ListDownloadWindow::~ListDownloadWindow()
{
    wait_for_fetches();
}

void ListDownloadWindow::download_gui_open()
{
    ++m_request; // what the closed window asked for is not shown in the new one
    m_shown_day.reset();
    if (m_opened_once && m_window)
        m_window->close();
    m_opened_once = true;

    auto window = std::make_unique<QMainWindow>();
    auto form = std::make_unique<Ui::DownlaodList>();
    form->setupUi(window.get());
    m_form = std::move(form);
    m_window = std::move(window); // the previous window and form go here

    Ui::DownlaodList& ui = *m_form;
    ui.spinBox->setValue(QDate::currentDate().day());
    connect(
        ui.pushButton_salvar_download_lista, &QPushButton::pressed, this, &ListDownloadWindow::salvar_lista_download);
    connect(ui.pushButton, &QPushButton::pressed, this, &ListDownloadWindow::carregar_lista_download);

    QIcon icon;
    icon.addPixmap(QPixmap(qtext(dados_robot::local_icon)), QIcon::Normal, QIcon::Off);
    m_window->setWindowIcon(icon);
    m_window->setWindowTitle(qtext(dados_robot::titulo));

    // Each set of choices is its own exclusive group: as plain siblings the
    // period buttons would also count the gale buttons nested below them,
    // and a click on the checked period could then uncheck it.
    for (const auto& set : { QList<QAbstractButton*> { ui.radioButton_lista_1m_2, ui.radioButton_lista_5m_2,
                                 ui.radioButton_lista_15m_2, ui.radioButton_lista_30m_2, ui.radioButton_lista_1h_2 },
             QList<QAbstractButton*> {
                 ui.radioButton_lista_sem_mg, ui.radioButton_lista_1_mg, ui.radioButton_lista_2_mg } }) {
        auto* group = new QButtonGroup(m_window.get());
        for (QAbstractButton* button : set)
            group->addButton(button);
    }

    ui.radioButton_lista_1_mg->hide();
    ui.radioButton_lista_2_mg->hide();
    ui.radioButton_lista_sem_mg->hide();
    ui.radioButton_lista_30m_2->hide();
    ui.radioButton_lista_1h_2->hide();
    ui.radioButton_lista_1m_2->setText(QStringLiteral("Oficial"));
    ui.radioButton_lista_5m_2->setText(QStringLiteral("Sniper"));
    ui.radioButton_lista_15m_2->setText(QStringLiteral("Todas as Listas"));
    // The new captions are longer than the buttons drawn for "1M", "5M" and
    // "15M": widen the three to their captions, side by side on the same row.
    int x = ui.radioButton_lista_1m_2->x();
    for (QRadioButton* button : { ui.radioButton_lista_1m_2, ui.radioButton_lista_5m_2, ui.radioButton_lista_15m_2 }) {
        const int width = std::max(button->width(), button->sizeHint().width());
        button->setGeometry(x, button->y(), width, button->height());
        x += width + 10;
    }
    m_window->show();
}

std::string ListDownloadWindow::current_key(int nivel) const
{
    const Ui::DownlaodList& ui = *m_form;
    const std::array<std::pair<QRadioButton*, std::string_view>, 5> periods { {
        { ui.radioButton_lista_1m_2, ":1m" },
        { ui.radioButton_lista_5m_2, ":5m" },
        { ui.radioButton_lista_15m_2, ":15m" },
        { ui.radioButton_lista_30m_2, ":30m" },
        { ui.radioButton_lista_1h_2, ":1h" },
    } };
    const std::array<std::pair<QRadioButton*, std::string_view>, 3> gales { {
        { ui.radioButton_lista_sem_mg, ":smg" },
        { ui.radioButton_lista_1_mg, ":1mg" },
        { ui.radioButton_lista_2_mg, ":2mg" },
    } };
    return lista_key(dados_robot::nome, nivel, ui.spinBox->value(), first_checked(periods), first_checked(gales));
}

void ListDownloadWindow::carregar_lista_download()
{
    if (!m_form)
        return;
    const ListDownloadSettings settings = m_settings();
    QTextEdit& view = *m_form->textEdit;
    // A level that is none asks for nothing: another level's list would be
    // taken for the user's own.
    const QString unusable = !settings.refused.empty() ? qtext(settings.refused)
        : !settings.fetch ? QStringLiteral("Servidor de listas não configurado (Servidores.ini, chave listas).")
        : !settings.nivel ? QStringLiteral("Nível de lista inválido (Servidores.ini, chave nivel_lista).")
                          : QString();
    ++m_request;
    m_shown_day.reset();
    if (!unusable.isEmpty()) {
        m_log(unusable);
        view.setPlainText(kEmpty);
        emit list_shown();
        return;
    }
    const std::uint64_t request = m_request;
    const int day = m_form->spinBox->value();
    // The list shown until now is not the one asked for: a save meanwhile must not take it.
    view.setPlainText(kLoading);
    try {
        m_fetches.start([this, request, day, options = *settings.fetch, key = current_key(*settings.nivel)] {
            ListReply reply;
            try {
                reply = fetch_list(options, key);
            } catch (const std::exception& error) {
                reply = ListReply {};
                reply.error = error.what();
            }
            // The window joins this thread before it goes, so it is there to post to.
            QMetaObject::invokeMethod(
                this, [this, request, day, reply = std::move(reply)] { showReply(request, day, reply); },
                Qt::QueuedConnection);
        });
    } catch (const std::exception& error) {
        ListReply failed;
        failed.error = error.what();
        showReply(request, day, failed);
    }
}

void ListDownloadWindow::showReply(std::uint64_t request, int day, const ListReply& reply)
{
    if (request != m_request || !m_form)
        return;
    const auto text = reply.status == 200 && !reply.error ? list_text_from_answer(reply.body) : std::nullopt;
    if (!text) {
        const ListFailure failure = list_failure(reply);
        if (failure.detail) {
            BrokerSession::error_log(*failure.detail);
        }
        m_log(qtext(failure.line));
    }
    // Shown as plain text: a list is data, never markup to interpret.
    m_form->textEdit->setPlainText(text ? qtext(*text) : kEmpty);
    m_shown_day = text ? std::optional(day) : std::nullopt;
    emit list_shown();
}

void ListDownloadWindow::salvar_lista_download()
{
    if (!m_form)
        return;
    QTextEdit& view = *m_form->textEdit;
    const QString text = view.toPlainText();
    if (is_status_text(text)) {
        view.setPlainText(kNotSaved);
        return;
    }
    QSaveFile file(kListFile);
    const QByteArray bytes = text.toUtf8();
    const bool written
        = file.open(QIODevice::WriteOnly | QIODevice::Text) && file.write(bytes) == bytes.size() && file.commit();
    if (!written) {
        m_log(QStringLiteral("Não foi possível gravar %1: %2").arg(kListFile, file.errorString()));
        view.setPlainText(kNotSaved);
        return;
    }
    if (m_list_path)
        m_list_path->setText(kListFile);
    // A list typed in, not fetched, is taken for the day chosen here.
    const int day = m_shown_day.value_or(m_form->spinBox->value());
    QString outcome = kSaved;
    if (m_list_day && m_list_day->value() != day) {
        outcome += QStringLiteral(" Lista Dia Alterado de %1 Para %2.").arg(m_list_day->value()).arg(day);
        m_list_day->setValue(day);
    }
    view.setPlainText(outcome);
}

} // namespace robo
