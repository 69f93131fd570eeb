/*
 * Drives the list download window through its real widgets against a local list server. A press of
 * the load button reads the settings, fetches the list for the chosen level, day and kind away
 * from the GUI thread, and puts either the list or a status text in the text area, announced by
 * list_shown. A save then writes that text to lista_download.txt in the working directory and
 * updates the main window's path and day fields, unless the text area holds only a status. The
 * tests work in a temporary directory, so relative paths such as ./lista.txt stay inside it.
 * Further tests cover the wording of failures, the settings file and the same download started
 * from the main window.
 */
#include "EventWait.h"
#include "ListServerFixture.h"

#include "gui/MainWindow.h"
#include "gui/download/ListDownloadWindow.h"
#include "support/PlainPeer.h"
#include "support/TempDir.h"
#include "util/DateTime.h"

#include "ui_DownlaodList.h"
#include "ui_MainWindow.h"

#include <nlohmann/json.hpp>

#include <QDate>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

namespace robo {
namespace {

// Level 3, day 9 and the first list kind, matching the level the fixture sets and the day most
// tests open the window on.
const std::string kKey = "davazelt_lista:3:9:1m:smg";

// Fixture that stands in for the main window: it owns the path field, the day field, the settings
// and the log that the download window works with. The settings are handed over through a callback
// that returns the member's present value, so a test can change them between two presses without
// building the window again.
class DownloadWindow : public test::ListServerFixture
{
protected:
    DownloadWindow()
        : m_cwd(m_dir.path())
    {
        list_path.setText("./lista.txt");
        list_day.setRange(1, 31);
        list_day.setValue(9);
        settings.fetch = fetch;
        settings.nivel = 3;
    }

    // Looked up on each call because every opening replaces the window; widget pointers kept from
    // before a new opening no longer point to live widgets.
    Ui::DownlaodList& form() { return *window.uis_windows_download(); }

    void open_on_day(int day)
    {
        // Opening sets the spin box to today's day, so the wanted day has to be set afterwards.
        // Otherwise the key asked for would depend on the date of the run.
        window.download_gui_open();
        form().spinBox->setValue(day);
    }

    // Sends the mouse press without a release, which is enough to start the load and save actions.
    void press(QPushButton* button) { QTest::mousePress(button, Qt::LeftButton); }

    // Presses the load button and waits (on the window's signal) until its
    // outcome is in the text area.
    void load()
    {
        QSignalSpy outcome(&window, &ListDownloadWindow::list_shown);
        press(form().pushButton);
        // The outcome can arrive during the press itself, and wait() counts only signals emitted
        // after it is called, so waiting regardless would time out. A failed ASSERT leaves only
        // this helper; the calling test goes on.
        if (outcome.isEmpty()) {
            ASSERT_TRUE(outcome.wait(10000));
        }
    }

    QString shown() { return form().textEdit->toPlainText(); }

    test::WorkingDirScope m_cwd;
    QLineEdit list_path;
    QSpinBox list_day;
    ListDownloadSettings settings;
    QStringList logged;
    // Declared last, so it is destroyed first, while the fields, settings and log it refers to
    // still exist.
    ListDownloadWindow window { &list_path, &list_day, [this] { return settings; },
        [this](const QString& line) { logged << line; } };
};

TEST_F(DownloadWindow, EachOpeningStartsAFreshWindowAndClosesThePreviousOne)
{
    EXPECT_FALSE(window.download_gui_open_tr());
    window.download_gui_open();
    EXPECT_TRUE(window.download_gui_open_tr());
    // QPointer turns null when the window is deleted, which is how the second opening is shown to
    // discard the first window.
    QPointer<QMainWindow> first = window.windows_download();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->windowTitle(), "Dava Zelt - 3.0");
    EXPECT_FALSE(first->windowIcon().isNull());
    EXPECT_EQ(form().spinBox->value(), QDate::currentDate().day());
    EXPECT_EQ(form().radioButton_lista_1m_2->text(), "Oficial");
    EXPECT_EQ(form().radioButton_lista_5m_2->text(), "Sniper");
    EXPECT_EQ(form().radioButton_lista_15m_2->text(), "Todas as Listas");
    QRadioButton* const shown_kinds[]
        = { form().radioButton_lista_1m_2, form().radioButton_lista_5m_2, form().radioButton_lista_15m_2 };
    for (int i = 0; i < 3; ++i) {
        QRadioButton* kind = shown_kinds[i];
        EXPECT_GE(kind->width(), kind->sizeHint().width()) << kind->text().toStdString(); // caption not cut
        EXPECT_LE(kind->geometry().right(), 400);
        if (i > 0) {
            EXPECT_GT(kind->x(), shown_kinds[i - 1]->geometry().right());
        }
    }
    for (QWidget* hidden :
        { static_cast<QWidget*>(form().radioButton_lista_30m_2), static_cast<QWidget*>(form().radioButton_lista_1h_2),
            static_cast<QWidget*>(form().radioButton_lista_sem_mg),
            static_cast<QWidget*>(form().radioButton_lista_1_mg),
            static_cast<QWidget*>(form().radioButton_lista_2_mg) })
        EXPECT_TRUE(hidden->isHidden()) << hidden->objectName().toStdString();

    // Leaves a changed choice and a draft text in the first window. If the second opening reused
    // the form, both would still be there in the checks below.
    form().radioButton_lista_5m_2->setChecked(true);
    form().textEdit->setPlainText("rascunho");
    window.download_gui_open();
    EXPECT_FALSE(first); // closed and discarded
    EXPECT_TRUE(window.windows_download()->isVisible());
    EXPECT_TRUE(form().radioButton_lista_1m_2->isChecked());
    EXPECT_TRUE(shown().isEmpty());
}

TEST_F(DownloadWindow, TheChosenListKindGivesTheKeySuffix)
{
    open_on_day(9);
    // Only the kind field of the key varies here. The captions do not show it: the button labelled
    // "Sniper" stands for 5m and "Todas as Listas" for 15m.
    const std::pair<QRadioButton*, const char*> choices[] = {
        { form().radioButton_lista_1m_2, "davazelt_lista:3:9:1m:smg" },
        { form().radioButton_lista_5m_2, "davazelt_lista:3:9:5m:smg" },
        { form().radioButton_lista_15m_2, "davazelt_lista:3:9:15m:smg" },
    };
    for (const auto& [button, key] : choices) {
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::mouseClick(button, Qt::LeftButton); // a second click does not uncheck it
        EXPECT_EQ(window.current_key(3), key);
    }
}

TEST_F(DownloadWindow, AFetchedListIsShownAsPlainTextAndSavedAsTheCurrentList)
{
    // The tags, the line breaks and the accented letters must all survive, so treating the text as
    // HTML or with the wrong encoding would change what is shown and saved.
    const std::string list = "08:05;CADJPY;PUT;5\n<b>M5;EURUSD;15:00;PUT</b>\nOpção ção";
    put_list(kKey, list);
    test::TempDir::write(m_dir / "lista_download.txt", std::string(5000, 'x')); // longer, replaced whole
    open_on_day(9);
    load();
    EXPECT_EQ(shown(), QString::fromStdString(list));
    EXPECT_EQ(list_path.text(), "./lista.txt"); // fetching changes no path

    // The text area now holds the list, so the save writes it and then replaces it with the status
    // text. The next press therefore finds a status and no list.
    press(form().pushButton_salvar_download_lista);
    EXPECT_EQ(shown(), ListDownloadWindow::kSaved);
    EXPECT_EQ(test::TempDir::read(m_dir / "lista_download.txt"), list);
    EXPECT_EQ(list_path.text(), "./lista_download.txt");

    // Moves the path away from the download file first, so that a refused save that still touched
    // the field would be noticed.
    list_path.setText("./outra.txt");
    press(form().pushButton_salvar_download_lista); // the status text is no list
    EXPECT_EQ(shown(), ListDownloadWindow::kNotSaved);
    EXPECT_EQ(test::TempDir::read(m_dir / "lista_download.txt"), list);
    EXPECT_EQ(list_path.text(), "./outra.txt");
}

TEST_F(DownloadWindow, WhatTheUserTypesIsSavedUnchanged)
{
    open_on_day(1);
    // No fetch comes before this save: typed text counts as a list, and its final line break must
    // reach the file.
    form().textEdit->setPlainText("M1;EURUSD;10:00;CALL\n");
    press(form().pushButton_salvar_download_lista);
    EXPECT_EQ(test::TempDir::read(m_dir / "lista_download.txt"), "M1;EURUSD;10:00;CALL\n");
}

std::string listUrlAt(const test::PlainPeer& peer)
{
    // Asks for https from a peer that does not speak TLS, so the connection fails during the
    // handshake and no HTTP reply is ever read.
    return "https://" + peer.host() + "/listas";
}

// Every way a press of Carregar can bring no list: the text area says
// "Lista Vazia.", nothing can be saved, and the log names the reason in Portuguese.
TEST_F(DownloadWindow, NoListMeansListaVaziaAndNothingIsSavedAndTheLogSaysWhy)
{
    broker->add_http_route("GET", "/quebrada", [](const sim::HttpRequest&) {
        // Valid JSON, but the outer value is an object. The replies that carry a list are a JSON
        // string whose content is itself JSON text.
        return sim::make_reply(200, R"({"data": [["k", "não é texto JSON dentro de texto"]]})");
    });
    broker->add_http_route("GET", "/erro", [](const sim::HttpRequest&) { return sim::make_reply(500, "{}"); });
    broker->add_http_route("GET", "/proibida", [](const sim::HttpRequest&) { return sim::make_reply(403, "{}"); });
    // Well formed, but one line with no break: no list has such a line.
    broker->add_http_route("GET", "/longa", [](const sim::HttpRequest&) {
        using nlohmann::json;
        // The object is dumped to text and that text is dumped again as a JSON string, so the
        // envelope is right and only the 5000-character line is at fault.
        const json inner = json::object({ { "data", json::array({ json::array({ "k", std::string(5000, 'x') }) }) } });
        return sim::make_reply(200, nlohmann::json(inner.dump()).dump());
    });
    // A server that takes the connection and says nothing; one that speaks plain HTTP on the https port.
    const test::PlainPeer silent(std::nullopt);
    const test::PlainPeer plain("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}");
    struct Case
    {
        const char* name;
        std::optional<std::string> url; // none: no list server configured
        const char* logged;
    };
    const Case cases[] = {
        { "not found", url("/listas"), "Lista não encontrada (HTTP 404)." },
        { "server error", url("/erro"), "Servidor de listas com falha (HTTP 500)." },
        { "refused", url("/proibida"), "Servidor de listas recusou o pedido (HTTP 403)." },
        { "malformed", url("/quebrada"), "Resposta do servidor de listas sem lista." },
        { "one long line", url("/longa"), "Resposta do servidor de listas sem lista." },
        { "silent", listUrlAt(silent), "Download da lista falhou: tempo esgotado na negociação TLS" },
        { "plain HTTP", listUrlAt(plain),
            "Download da lista falhou: protocolo diferente (a porta não responde em TLS)" },
        { "unset", std::nullopt, "Servidor de listas não configurado (Servidores.ini, chave listas)." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        logged.clear();
        if (c.url) {
            // Starts from the fixture's settings in each round, because the case without a URL
            // clears them and the others change URL and timeout.
            settings.fetch = fetch;
            settings.fetch->url = *c.url;
            // Bounds the silent peer, which would otherwise keep the TLS negotiation waiting; 300
            // ms is enough for the local servers.
            settings.fetch->connect_timeout = std::chrono::milliseconds(300);
        } else {
            settings.fetch.reset();
        }
        open_on_day(9);
        // Old text in the area must give way to the empty-list status, so that a failed load
        // cannot leave an earlier list to be saved.
        form().textEdit->setPlainText("anterior");
        load();
        EXPECT_EQ(shown(), ListDownloadWindow::kEmpty);
        // The whole log is compared, so one press must give exactly one line.
        EXPECT_EQ(logged, QStringList { QString::fromUtf8(c.logged) });
        press(form().pushButton_salvar_download_lista);
        EXPECT_EQ(shown(), ListDownloadWindow::kNotSaved);
        EXPECT_FALSE(std::filesystem::exists(m_dir / "lista_download.txt"));
        EXPECT_EQ(list_path.text(), "./lista.txt");
    }
}

// A failure's text no table knows may quote the server: the log points to the
// error log, which holds it.
TEST(ListFailureText, AnUnknownLibraryTextGoesToTheErrorLogAlone)
{
    // Builds a reply by hand, so the wording is tested without a server. With no error text the
    // status and body decide; with one, own_error tells the program's own message from a
    // library's.
    const auto reply = [](std::optional<std::string> error, bool own, long status, std::string body = {}) {
        ListReply r;
        r.error = std::move(error);
        r.own_error = own;
        r.status = status;
        r.body = std::move(body);
        return r;
    };
    const struct
    {
        ListReply reply;
        const char* line;
        // The text meant for the error log, or none when the line already says everything. The
        // unknown "Recv failure" text appears only here, while its line just points to the log.
        std::optional<std::string> detail;
    } cases[] = {
        { reply("OpenSSL/3.0.19: error:0A00010B:SSL routines::wrong version number", false, 0),
            "Download da lista falhou: protocolo diferente (a porta não responde em TLS)", std::nullopt },
        { reply("Recv failure: conta suspensa, veja nosso site", false, 0),
            "Download da lista falhou; o motivo está no erro_log da pasta Logs.",
            "Download da lista falhou: Recv failure: conta suspensa, veja nosso site" },
        { reply("resposta maior que o limite", true, 0), "Download da lista falhou: resposta maior que o limite.",
            std::nullopt },
        { reply(std::nullopt, false, 404), "Lista não encontrada (HTTP 404).", std::nullopt },
        { reply(std::nullopt, false, 302), "Servidor de listas recusou o pedido (HTTP 302).", std::nullopt },
        { reply(std::nullopt, false, 503), "Servidor de listas com falha (HTTP 503).", std::nullopt },
        { reply(std::nullopt, false, 200, "[]"), "Resposta do servidor de listas sem lista.", std::nullopt },
    };
    for (const auto& c : cases) {
        // The status picks the wording when there is no error: 404 is not found, 302 is a refusal,
        // 503 is a server failure, and 200 with a body of "[]" is an answer without a list.
        const ListFailure failure = list_failure(c.reply);
        EXPECT_EQ(failure.line, c.line);
        EXPECT_EQ(failure.detail, c.detail) << c.line;
    }
}

// Through the main window as the program builds it: a failed download is in
// the log view and in the day's log, where a failure is looked for later.
class MainWindowListServer : public test::ListServerFixture
{
protected:
    MainWindowListServer()
        : m_cwd(m_dir.path())
    {
        // The settings read from file name the trust file as the relative path cacert.pem, so the
        // server's certificate authority must lie in the working directory under that name.
        std::filesystem::copy_file(broker->ca_file(), m_dir / "cacert.pem");
    }

    test::WorkingDirScope m_cwd;
};

TEST_F(MainWindowListServer, AFailedDownloadIsInTheLogViewAndInTheDaysLog)
{
    // Written before the main window is built, so the settings are in place whenever they are
    // read. No list is stored on the server, hence the 404.
    test::TempDir::write(m_dir / "Servidores.ini", "[SERVIDORES]\nlistas = " + url("/listas") + "\nnivel_lista = 3\n");
    MainWindow main;
    QTest::mouseClick(main.ui().pushButton_download_lista, Qt::LeftButton);
    ListDownloadWindow& download = main.download_window();
    ASSERT_TRUE(download.windows_download());
    QSignalSpy outcome(&download, &ListDownloadWindow::list_shown);
    QTest::mousePress(download.uis_windows_download()->pushButton, Qt::LeftButton);
    // As in the other fixture's load(), the outcome may already have come during the press, and
    // then there is nothing left to wait for.
    if (outcome.isEmpty()) {
        ASSERT_TRUE(outcome.wait(10000));
    }
    EXPECT_EQ(download.uis_windows_download()->textEdit->toPlainText(), ListDownloadWindow::kEmpty);
    // Only the end of the text is compared, because what precedes the message varies from run to
    // run.
    EXPECT_TRUE(main.ui().textEdit_stdout->toPlainText().endsWith(" - Lista não encontrada (HTTP 404)."))
        << main.ui().textEdit_stdout->toPlainText().toStdString();
    // The day's log is named by day, month and two-digit year, so the name is built from the local
    // time.
    const std::string day
        = test::TempDir::read(m_dir / ("Logs/log_" + format_datetime(local_now(), "%d-%m-%y") + ".log"));
    EXPECT_NE(day.find("] - Lista não encontrada (HTTP 404).\n"), std::string::npos) << day;
}

TEST_F(DownloadWindow, ALevelThatIsNoLevelIsShownAsAnErrorNotAnotherLevelsList)
{
    // A list does exist for level 1, so falling back to that level would show it and fail the
    // test.
    put_list("davazelt_lista:1:9:1m:smg", "08:05;CADJPY;PUT;5");
    settings.nivel.reset();
    open_on_day(9);
    load();
    EXPECT_EQ(shown(), ListDownloadWindow::kEmpty);
    EXPECT_EQ(logged, QStringList { "Nível de lista inválido (Servidores.ini, chave nivel_lista)." });
}

TEST_F(DownloadWindow, ASlowServerFailsWithinTheBoundAndSaysSo)
{
    put_list(kKey, "tarde");
    // The whole transfer may take 300 ms while the server waits 5000 ms, so the time limit has to
    // end the fetch. The list itself exists, which leaves the delay as the only cause of failure.
    settings.fetch->total_timeout = std::chrono::milliseconds(300);
    broker->scenario().answer_delay = std::chrono::milliseconds(5000);
    open_on_day(9);
    load();
    broker->scenario().answer_delay = std::chrono::milliseconds(0);
    EXPECT_EQ(shown(), ListDownloadWindow::kEmpty);
    ASSERT_EQ(logged.size(), 1);
    // Only the prefix is fixed, since the reason after it comes from the transfer.
    EXPECT_TRUE(logged[0].startsWith("Download da lista falhou: "));
}

// A list server that holds its answer until the test lets it go, and tells
// the GUI thread, through its event queue, once the request is in.
class HeldListServer
{
public:
    HeldListServer(sim::SimBroker& broker, const std::string& path, std::string list, QObject& gui)
    {
        broker.add_http_route("GET", path, [this, list, &gui](const sim::HttpRequest&) {
            // The handler must not set the flag itself: the queued call moves the write to the
            // thread of gui, where the test also reads it, so no lock is needed.
            QMetaObject::invokeMethod(
                &gui, [this] { arrived = true; }, Qt::QueuedConnection);
            // Bounded, so a window that never asks cannot hold the server forever.
            m_release.wait_for(std::chrono::seconds(20));
            using nlohmann::json;
            const json inner = json::object({ { "data", json::array({ json::array({ "k", list }) }) } });
            return sim::make_reply(200, json(inner.dump()).dump());
        });
    }
    // Frees a handler that is still waiting when a failed ASSERT ends the test before it calls
    // release().
    ~HeldListServer() { release(); }

    void release()
    {
        // A promise accepts a value only once and throws on a second one, and the destructor calls
        // this again after an explicit release.
        if (!m_released) {
            m_released = true;
            m_gate.set_value();
        }
    }

    bool arrived = false; // read and written on the GUI thread only

private:
    std::promise<void> m_gate;
    // Takes its future from m_gate, which must therefore be declared before it.
    std::shared_future<void> m_release = m_gate.get_future().share();
    bool m_released = false;
};

TEST_F(DownloadWindow, TheFetchRunsOffTheGuiThreadWhichKeepsServingTheWindows)
{
    QObject gui;
    HeldListServer server(*broker, "/lenta", "08:05;CADJPY;PUT;5", gui);
    settings.fetch->url = url("/lenta");
    open_on_day(9);
    form().textEdit->setPlainText("anterior");
    QSignalSpy outcome(&window, &ListDownloadWindow::list_shown);
    press(form().pushButton);

    // The press has returned while the server still holds the answer, and the
    // GUI thread goes on delivering events: the server's own note among them.
    bool ticked = false;
    QTimer::singleShot(0, [&] { ticked = true; });
    ASSERT_TRUE(test::run_events_until([&] { return server.arrived && ticked; }, std::chrono::seconds(10)));
    // The arrived note proves that the request has reached the server, so an empty spy here means
    // the fetch is pending and not that it never began.
    EXPECT_TRUE(outcome.isEmpty());
    EXPECT_EQ(shown(), "Carregando Lista...");
    // The controls stay as they were.
    for (QWidget* control : { static_cast<QWidget*>(form().pushButton), static_cast<QWidget*>(form().spinBox),
             static_cast<QWidget*>(form().textEdit), static_cast<QWidget*>(form().pushButton_salvar_download_lista) }) {
        EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
    }

    server.release();
    ASSERT_TRUE(outcome.wait(10000));
    EXPECT_EQ(shown(), "08:05;CADJPY;PUT;5");
    EXPECT_TRUE(logged.isEmpty());
}

TEST_F(DownloadWindow, OnlyTheLastFetchAskedForIsShown)
{
    put_list(kKey, "a lista de agora");
    QObject gui;
    HeldListServer server(*broker, "/lenta", "a lista de antes", gui);
    settings.fetch->url = url("/lenta");
    open_on_day(9);
    press(form().pushButton);
    ASSERT_TRUE(test::run_events_until([&] { return server.arrived; }, std::chrono::seconds(10)));

    // Back to the fixture's URL, where the newer list is stored. The second fetch can finish while
    // the first is still held, which puts the two answers in reverse order.
    settings.fetch = fetch; // the user fixed the setting and pressed again
    load();
    EXPECT_EQ(shown(), "a lista de agora");

    // The first answer arrives after the second: it is dropped.
    QSignalSpy late(&window, &ListDownloadWindow::list_shown);
    server.release();
    // Both steps are needed before checking that nothing was shown: the first lets the fetch
    // finish, the second delivers what it may have queued for the GUI thread. Without them the
    // check could pass merely by being too early.
    window.wait_for_fetches();
    QCoreApplication::processEvents();
    EXPECT_TRUE(late.isEmpty());
    EXPECT_EQ(shown(), "a lista de agora");

    // Nor does an answer for a window since replaced reach the new one.
    QObject gui2;
    HeldListServer again(*broker, "/lenta2", "a lista da janela fechada", gui2);
    settings.fetch->url = url("/lenta2");
    press(form().pushButton);
    ASSERT_TRUE(test::run_events_until([&] { return again.arrived; }, std::chrono::seconds(10)));
    // Opening again while the answer is held replaces the window that asked for it, so the answer
    // has no window left to go to.
    open_on_day(9);
    again.release();
    window.wait_for_fetches();
    QCoreApplication::processEvents();
    EXPECT_TRUE(late.isEmpty());
    EXPECT_TRUE(shown().isEmpty());
}

TEST_F(DownloadWindow, ASaveWhileAFetchRunsSavesNothingAndTheFetchedListIsSavedOnceShown)
{
    put_list(kKey, "08:05;CADJPY;PUT;5");
    open_on_day(9);
    load();
    ASSERT_EQ(shown(), "08:05;CADJPY;PUT;5"); // the "Oficial" list

    QObject gui;
    HeldListServer server(*broker, "/lenta", "M5;EURUSD;15:00;PUT", gui);
    settings.fetch->url = url("/lenta"); // "Sniper", answered late
    QSignalSpy outcome(&window, &ListDownloadWindow::list_shown);
    press(form().pushButton);
    ASSERT_TRUE(test::run_events_until([&] { return server.arrived; }, std::chrono::seconds(10)));
    EXPECT_EQ(shown(), "Carregando Lista...");

    // The text area holds the loading status at this point. The list shown before the press must
    // not be saved in its place, since it is not the one the user just asked for.
    press(form().pushButton_salvar_download_lista);
    EXPECT_EQ(shown(), "Lista Vazia Não Salva.");
    EXPECT_FALSE(std::filesystem::exists(m_dir / "lista_download.txt"));
    EXPECT_EQ(list_path.text(), "./lista.txt");

    server.release();
    ASSERT_TRUE(outcome.wait(10000));
    EXPECT_EQ(shown(), "M5;EURUSD;15:00;PUT");
    // Once the awaited list is shown, the same button saves it, so the refusal above lasts only as
    // long as the fetch.
    press(form().pushButton_salvar_download_lista);
    EXPECT_EQ(shown(), "Lista Salva Com Sucesso.");
    EXPECT_EQ(test::TempDir::read(m_dir / "lista_download.txt"), "M5;EURUSD;15:00;PUT");
    EXPECT_EQ(list_path.text(), "./lista_download.txt");
}

TEST_F(DownloadWindow, ASavedListSetsTheMainWindowsDayToTheDayItWasFetchedFor)
{
    put_list("davazelt_lista:3:28:1m:smg", "08:05;CADJPY;PUT;5");
    // Differs from the day of the fetch, so that the save has a change to make and to report: from
    // 27 to 28.
    list_day.setValue(27);
    open_on_day(28);
    load();
    ASSERT_EQ(shown(), "08:05;CADJPY;PUT;5");
    form().spinBox->setValue(5); // changed after the fetch: the list shown is still day 28's
    press(form().pushButton_salvar_download_lista);
    EXPECT_EQ(shown(), "Lista Salva Com Sucesso. Lista Dia Alterado de 27 Para 28.");
    EXPECT_EQ(list_day.value(), 28);
    EXPECT_EQ(list_path.text(), "./lista_download.txt");

    // The outcome is no list to save.
    press(form().pushButton_salvar_download_lista);
    EXPECT_EQ(shown(), "Lista Vazia Não Salva.");
    EXPECT_EQ(test::TempDir::read(m_dir / "lista_download.txt"), "08:05;CADJPY;PUT;5");

    // The same day again: nothing to say beside the save.
    form().spinBox->setValue(28);
    load();
    press(form().pushButton_salvar_download_lista);
    // The main window's day is already 28, so the message leaves out the part about a changed day.
    EXPECT_EQ(shown(), "Lista Salva Com Sucesso.");
    EXPECT_EQ(list_day.value(), 28);

    // A list typed in, with no fetch behind it, is taken for the day chosen in the window.
    open_on_day(3);
    // The new opening also forgets that the last list was fetched for day 28; the day now comes
    // from the spin box, which gives the change from 28 to 3.
    form().textEdit->setPlainText("M1;EURUSD;10:00;CALL");
    press(form().pushButton_salvar_download_lista);
    EXPECT_EQ(shown(), "Lista Salva Com Sucesso. Lista Dia Alterado de 28 Para 3.");
    EXPECT_EQ(list_day.value(), 3);
}

TEST_F(DownloadWindow, WhatTheLibrariesSayAndABadPortReachTheLogInPortuguese)
{
    broker->add_http_route("GET", "/volta", [](const sim::HttpRequest&) {
        sim::HttpReply reply = sim::make_reply(302, "");
        // The route redirects to itself, so the fetch follows it until the limit of 3 redirects
        // stops it.
        reply.headers.emplace_back("Location", "/volta");
        return reply;
    });
    settings.fetch->url = url("/volta");
    open_on_day(9);
    load();
    EXPECT_EQ(shown(), ListDownloadWindow::kEmpty);

    test::TempDir::write(m_dir / "Servidores.ini", "[SERVIDORES]\nlistas = https://127.0.0.1:44x/listas\n");
    // A port that is not a number leaves no fetch settings at all. The next load then fails
    // without a request, and the log names the bad value instead of saying that no server is
    // configured.
    settings = list_download_settings_from_file();
    EXPECT_FALSE(settings.fetch);
    load();
    EXPECT_EQ(shown(), ListDownloadWindow::kEmpty);
    EXPECT_EQ(logged,
        (QStringList { "Download da lista falhou: limite de 3 redirecionamentos atingido",
            "Servidores.ini, chave listas: porta inválida '44x'; use um número de 1 a 65535." }));
}

TEST_F(DownloadWindow, AnUnreadableTrustFileIsNamedInPortuguese)
{
    put_list(kKey, "08:05;CADJPY;PUT;5");
    // An unreadable file and an absent one must give the same message, naming the path. The list
    // is on the server in both rounds, so only the trust file can make the load fail.
    for (const bool present : { true, false }) {
        SCOPED_TRACE(present ? "garbage" : "missing");
        logged.clear();
        const auto ca = m_dir.path() / "lixo.pem";
        if (present) {
            test::TempDir::write(ca, "garbage");
        } else {
            std::filesystem::remove(ca);
        }
        settings.fetch->ca_file = ca;
        open_on_day(9);
        load();
        EXPECT_EQ(shown(), ListDownloadWindow::kEmpty);
        ASSERT_EQ(logged.size(), 1);
        EXPECT_EQ(logged[0],
            "Download da lista falhou: não foi possível ler os certificados confiáveis de "
                + QString::fromStdString(ca.string()))
            << logged[0].toStdString();
    }
}

TEST_F(DownloadWindow, AFileThatCannotBeWrittenKeepsThePath)
{
    // A directory under the file's name makes opening it for writing fail.
    std::filesystem::create_directory(m_dir / "lista_download.txt");
    open_on_day(9);
    form().textEdit->setPlainText("M1;EURUSD;10:00;CALL");
    press(form().pushButton_salvar_download_lista);
    EXPECT_EQ(shown(), ListDownloadWindow::kNotSaved);
    // The path field changes only after a successful write; otherwise the main window would point
    // to a list that was never saved.
    EXPECT_EQ(list_path.text(), "./lista.txt");
    EXPECT_EQ(logged.size(), 1);
}

TEST(ListDownloadSettings, ReadFromTheServerSettingsFile)
{
    struct Case
    {
        const char* file;
        std::optional<std::string> url;
        // Words, negative numbers and fractions count as errors, while 0 is accepted as a level.
        std::optional<int> nivel; // none: an error, not a level
    };
    const Case cases[] = {
        { "", std::nullopt, 1 },
        { "[SERVIDORES]\nlistas = http://10.0.0.5:3000/listas\nnivel_lista = 4\n", "http://10.0.0.5:3000/listas", 4 },
        { "[SERVIDORES]\nlistas = https://listas.example/listas\nnivel_lista = quatro\n",
            "https://listas.example/listas", std::nullopt },
        { "[SERVIDORES]\nnivel_lista = -2\n", std::nullopt, std::nullopt },
        { "[SERVIDORES]\nnivel_lista = 2.5\n", std::nullopt, std::nullopt },
        { "[SERVIDORES]\nlistas = https://listas.example/listas?chave=a,b\nnivel_lista = 0\n",
            "https://listas.example/listas?chave=a,b", 0 },
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        test::WorkingDirScope cwd(dir.path());
        // The file is written only for a case that has text; otherwise the settings are read with
        // no Servidores.ini present.
        if (*c.file != '\0')
            test::TempDir::write(dir / "Servidores.ini", c.file);
        const ListDownloadSettings settings = list_download_settings_from_file();
        // Compares optionals, so a case without a URL also requires that there are no fetch
        // settings. The last case keeps the comma in its query, showing that the value is not cut
        // there.
        EXPECT_EQ(settings.fetch ? std::optional(settings.fetch->url) : std::nullopt, c.url) << c.file;
        EXPECT_EQ(settings.nivel, c.nivel) << c.file;
        if (settings.fetch) {
            EXPECT_EQ(settings.fetch->ca_file, "cacert.pem");
        }
    }
}

} // namespace
} // namespace robo
