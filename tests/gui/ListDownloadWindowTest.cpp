#include "ListServerFixture.h"

#include "gui/download/ListDownloadWindow.h"
#include "support/TempDir.h"

#include "ui_DownlaodList.h"

#include <nlohmann/json.hpp>

#include <QDate>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace robo {
namespace {

const std::string kKey = "davazelt_lista:3:9:1m:smg";

class DownloadWindow : public test::ListServerFixture
{
protected:
    DownloadWindow()
        : m_cwd(m_dir.path())
    {
        list_path.setText("./lista.txt");
        settings.fetch = fetch;
        settings.nivel = 3;
    }

    Ui::DownlaodList& form() { return *window.uis_windows_download(); }

    void open_on_day(int day)
    {
        window.download_gui_open();
        form().spinBox->setValue(day);
    }

    void press(QPushButton* button) { QTest::mousePress(button, Qt::LeftButton); }

    QString shown() { return form().textEdit->toPlainText(); }

    test::WorkingDirScope m_cwd;
    QLineEdit list_path;
    ListDownloadSettings settings;
    QStringList logged;
    ListDownloadWindow window{&list_path, [this] { return settings; }, [this](const QString& line) { logged << line; }};
};

TEST_F(DownloadWindow, EachOpeningStartsAFreshWindowAndClosesThePreviousOne)
{
    EXPECT_FALSE(window.download_gui_open_tr());
    window.download_gui_open();
    EXPECT_TRUE(window.download_gui_open_tr());
    QPointer<QMainWindow> first = window.windows_download();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->windowTitle(), "Dava Zelt - 3.0");
    EXPECT_FALSE(first->windowIcon().isNull());
    EXPECT_EQ(form().spinBox->value(), QDate::currentDate().day());
    EXPECT_EQ(form().radioButton_lista_1m_2->text(), "Oficial");
    EXPECT_EQ(form().radioButton_lista_5m_2->text(), "Sniper");
    EXPECT_EQ(form().radioButton_lista_15m_2->text(), "Todas as Listas");
    QRadioButton* const shown_kinds[] = {form().radioButton_lista_1m_2, form().radioButton_lista_5m_2,
                                         form().radioButton_lista_15m_2};
    for (int i = 0; i < 3; ++i) {
        QRadioButton* kind = shown_kinds[i];
        EXPECT_GE(kind->width(), kind->sizeHint().width()) << kind->text().toStdString(); // caption not cut
        EXPECT_LE(kind->geometry().right(), 400);
        if (i > 0) {
            EXPECT_GT(kind->x(), shown_kinds[i - 1]->geometry().right());
        }
    }
    for (QWidget* hidden : {static_cast<QWidget*>(form().radioButton_lista_30m_2), static_cast<QWidget*>(form().radioButton_lista_1h_2),
                            static_cast<QWidget*>(form().radioButton_lista_sem_mg), static_cast<QWidget*>(form().radioButton_lista_1_mg),
                            static_cast<QWidget*>(form().radioButton_lista_2_mg)})
        EXPECT_TRUE(hidden->isHidden()) << hidden->objectName().toStdString();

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
    const std::pair<QRadioButton*, const char*> choices[] = {
        {form().radioButton_lista_1m_2, "davazelt_lista:3:9:1m:smg"},
        {form().radioButton_lista_5m_2, "davazelt_lista:3:9:5m:smg"},
        {form().radioButton_lista_15m_2, "davazelt_lista:3:9:15m:smg"},
    };
    for (const auto& [button, key] : choices) {
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::mouseClick(button, Qt::LeftButton); // a second click does not uncheck it
        EXPECT_EQ(window.current_key(3), key);
    }
}

TEST_F(DownloadWindow, AFetchedListIsShownAsPlainTextAndSavedAsTheCurrentList)
{
    const std::string list = "08:05;CADJPY;PUT;5\n<b>M5;EURUSD;15:00;PUT</b>\nOpção ção";
    put_list(kKey, list);
    test::TempDir::write(m_dir / "lista_download.txt", std::string(5000, 'x')); // longer, replaced whole
    open_on_day(9);
    press(form().pushButton);
    EXPECT_EQ(shown(), QString::fromStdString(list));
    EXPECT_EQ(list_path.text(), "./lista.txt"); // fetching changes no path

    press(form().pushButton_salvar_download_lista);
    EXPECT_EQ(shown(), ListDownloadWindow::kSaved);
    EXPECT_EQ(test::TempDir::read(m_dir / "lista_download.txt"), list);
    EXPECT_EQ(list_path.text(), "./lista_download.txt");

    list_path.setText("./outra.txt");
    press(form().pushButton_salvar_download_lista); // the status text is no list
    EXPECT_EQ(shown(), ListDownloadWindow::kNotSaved);
    EXPECT_EQ(test::TempDir::read(m_dir / "lista_download.txt"), list);
    EXPECT_EQ(list_path.text(), "./outra.txt");
}

TEST_F(DownloadWindow, WhatTheUserTypesIsSavedUnchanged)
{
    open_on_day(1);
    form().textEdit->setPlainText("M1;EURUSD;10:00;CALL\n");
    press(form().pushButton_salvar_download_lista);
    EXPECT_EQ(test::TempDir::read(m_dir / "lista_download.txt"), "M1;EURUSD;10:00;CALL\n");
}

TEST_F(DownloadWindow, NoListMeansListaVaziaAndNothingIsSaved)
{
    broker->add_http_route("GET", "/quebrada", [](const sim::HttpRequest&) {
        return sim::make_reply(200, R"({"data": [["k", "não é texto JSON dentro de texto"]]})");
    });
    broker->add_http_route("GET", "/erro", [](const sim::HttpRequest&) { return sim::make_reply(500, "{}"); });
    // Well formed, but one line with no break: no list has such a line.
    broker->add_http_route("GET", "/longa", [](const sim::HttpRequest&) {
        using nlohmann::json;
        const json inner = json::object({{"data", json::array({json::array({"k", std::string(5000, 'x')})})}});
        return sim::make_reply(200, nlohmann::json(inner.dump()).dump());
    });
    struct Case
    {
        const char* name;
        std::optional<std::string> path; // none: no list server configured
    };
    const Case cases[] = {{"not found", "/listas"}, {"server error", "/erro"}, {"malformed", "/quebrada"},
                          {"one long line", "/longa"}, {"unset", std::nullopt}};
    for (const Case& c : cases) {
        if (c.path) {
            settings.fetch = fetch;
            settings.fetch->url = url(*c.path);
        } else {
            settings.fetch.reset();
        }
        open_on_day(9);
        form().textEdit->setPlainText("anterior");
        press(form().pushButton);
        EXPECT_EQ(shown(), ListDownloadWindow::kEmpty) << c.name;
        press(form().pushButton_salvar_download_lista);
        EXPECT_EQ(shown(), ListDownloadWindow::kNotSaved) << c.name;
        EXPECT_FALSE(std::filesystem::exists(m_dir / "lista_download.txt")) << c.name;
        EXPECT_EQ(list_path.text(), "./lista.txt") << c.name;
    }
    EXPECT_EQ(logged.size(), 1); // only the missing setting is worth a log line
}

TEST_F(DownloadWindow, ALevelThatIsNoLevelIsShownAsAnErrorNotAnotherLevelsList)
{
    put_list("davazelt_lista:1:9:1m:smg", "08:05;CADJPY;PUT;5");
    settings.nivel.reset();
    open_on_day(9);
    press(form().pushButton);
    EXPECT_EQ(shown(), ListDownloadWindow::kEmpty);
    EXPECT_EQ(logged, QStringList{"Nível de lista inválido (Servidores.ini, chave nivel_lista)."});
}

TEST_F(DownloadWindow, ASlowServerFailsWithinTheBoundAndSaysSo)
{
    put_list(kKey, "tarde");
    settings.fetch->total_timeout = std::chrono::milliseconds(300);
    broker->scenario().answer_delay = std::chrono::milliseconds(5000);
    open_on_day(9);
    press(form().pushButton);
    broker->scenario().answer_delay = std::chrono::milliseconds(0);
    EXPECT_EQ(shown(), ListDownloadWindow::kEmpty);
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged[0].startsWith("Download da lista falhou: "));
}

TEST_F(DownloadWindow, AFileThatCannotBeWrittenKeepsThePath)
{
    std::filesystem::create_directory(m_dir / "lista_download.txt");
    open_on_day(9);
    form().textEdit->setPlainText("M1;EURUSD;10:00;CALL");
    press(form().pushButton_salvar_download_lista);
    EXPECT_EQ(shown(), ListDownloadWindow::kNotSaved);
    EXPECT_EQ(list_path.text(), "./lista.txt");
    EXPECT_EQ(logged.size(), 1);
}

TEST(ListDownloadSettings, ReadFromTheServerSettingsFile)
{
    struct Case
    {
        const char* file;
        std::optional<std::string> url;
        std::optional<int> nivel; // none: an error, not a level
    };
    const Case cases[] = {
        {"", std::nullopt, 1},
        {"[SERVIDORES]\nlistas = http://10.0.0.5:3000/listas\nnivel_lista = 4\n", "http://10.0.0.5:3000/listas", 4},
        {"[SERVIDORES]\nlistas = https://listas.example/listas\nnivel_lista = quatro\n", "https://listas.example/listas",
         std::nullopt},
        {"[SERVIDORES]\nnivel_lista = -2\n", std::nullopt, std::nullopt},
        {"[SERVIDORES]\nnivel_lista = 2.5\n", std::nullopt, std::nullopt},
        {"[SERVIDORES]\nlistas = https://listas.example/listas?chave=a,b\nnivel_lista = 0\n",
         "https://listas.example/listas?chave=a,b", 0},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        test::WorkingDirScope cwd(dir.path());
        if (*c.file != '\0')
            test::TempDir::write(dir / "Servidores.ini", c.file);
        const ListDownloadSettings settings = list_download_settings_from_file();
        EXPECT_EQ(settings.fetch ? std::optional(settings.fetch->url) : std::nullopt, c.url) << c.file;
        EXPECT_EQ(settings.nivel, c.nivel) << c.file;
        if (settings.fetch) {
            EXPECT_EQ(settings.fetch->ca_file, "cacert.pem");
        }
    }
}

} // namespace
} // namespace robo
