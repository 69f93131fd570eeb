// Renders every tab and settings page of the main window form into PNG files,
// so the look can be checked by eye (scripts/screenshot runs it).
#include "MainWindowForm.h"

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QTextStream>

namespace {

void show_status_frames(Ui::MainWindow& ui, bool shown)
{
    for (QFrame* frame :
        { ui.frame_resposta_login, ui.frame_resposta_configs, ui.frame_manual_config, ui.frame_resposta_lista })
        frame->setVisible(shown);
}

bool shoot(QMainWindow& window, const QDir& folder, const QString& name)
{
    QApplication::processEvents();
    const QString path = folder.filePath(name + ".png");
    if (!window.grab().save(path)) {
        QTextStream(stderr) << "could not write " << path << '\n';
        return false;
    }
    QTextStream(stdout) << path << '\n';
    return true;
}

// Every page as the user first sees it, then as built (status frames shown),
// then the results tab while a run writes its clock line.
bool shoot_all(QMainWindow& window, Ui::MainWindow& ui, const QDir& folder)
{
    struct Page
    {
        const char* name;
        int tab;
        int stack;
    };
    const Page pages[] = { { "login", 0, 0 }, { "settings", 1, 0 }, { "manual", 1, 1 }, { "list", 2, 0 } };
    bool ok = true;
    for (const bool shown : { true, false }) {
        show_status_frames(ui, shown);
        for (const Page& page : pages) {
            ui.tabWidget->setCurrentIndex(page.tab);
            ui.stackedWidget->setCurrentIndex(page.stack);
            ok = shoot(window, folder, QString(page.name) + (shown ? "-as-built" : "")) && ok;
        }
    }
    show_status_frames(ui, false);
    ui.tabWidget->setCurrentIndex(2);
    ui.label_status_->setText("Hora: 23:58:48 | Corretora: 23:58:47");
    return shoot(window, folder, "list-running") && ok;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() != 2) {
        QTextStream(stderr) << "usage: form_screenshot <output folder>\n";
        return 2;
    }
    QDir folder(args.at(1));
    if (!folder.mkpath(".")) {
        QTextStream(stderr) << "could not create " << args.at(1) << '\n';
        return 1;
    }
    QMainWindow window;
    Ui::MainWindow ui;
    ui.setupUi(&window);
    complete_main_window_form(ui, window);
    window.show();
    return shoot_all(window, ui, folder) ? 0 : 1;
}
