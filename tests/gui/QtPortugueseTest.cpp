/*
 * Builds a line edit's context menu and a file chooser and checks that install_qt_portuguese turns
 * Qt's own texts in them from English to Portuguese. Both are built anew on each call, since
 * widgets made earlier may keep the texts they got. The translator acts on the whole application,
 * so the test takes it out again.
 */
#include "gui/QtPortuguese.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTranslator>

#include <gtest/gtest.h>

#include <memory>

namespace robo {
namespace {

QStringList menu_entries()
{
    QLineEdit field;
    // The caller owns this menu.
    const std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    QStringList entries;
    for (const QAction* action : menu->actions()) {
        if (!action->isSeparator())
            entries << action->text().section('\t', 0, 0); // without the shortcut
    }
    return entries;
}

// The chooser's labels and its buttons, as the list's "Abrir" shows them.
QStringList chooser_texts()
{
    QFileDialog chooser;
    // A native dialog has no Qt labels or buttons to find.
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    chooser.setFileMode(QFileDialog::ExistingFile);
    QStringList texts;
    for (const QLabel* label : chooser.findChildren<QLabel*>())
        texts << label->text();
    for (const QDialogButtonBox* box : chooser.findChildren<QDialogButtonBox*>()) {
        for (const QPushButton* button : box->findChildren<QPushButton*>())
            texts << button->text();
    }
    return texts;
}

TEST(QtPortuguese, QtsOwnTextsComeOutInPortuguese)
{
    // Shows that no translator is active yet; otherwise the checks below would prove nothing.
    ASSERT_TRUE(menu_entries().contains("&Undo")); // Qt's own language, before

    QTranslator* installed = install_qt_portuguese(*qApp);
    ASSERT_NE(installed, nullptr) << "Qt's Portuguese translations are not installed";
    // Both lists are taken while the translator is active and compared after it is gone, so a
    // failed check cannot leave it installed.
    const QStringList entries = menu_entries();
    const QStringList chooser = chooser_texts();
    QCoreApplication::removeTranslator(installed); // the other tests see Qt as it comes
    delete installed;

    for (const char* text : { "&Desfazer", "&Refazer", "&Copiar", "C&olar", "Selecionar tudo" })
        EXPECT_TRUE(entries.contains(text)) << text << " in " << entries.join(", ").toStdString();
    for (const char* text : { "Procurar em:", "&Abrir", "Cancelar" })
        EXPECT_TRUE(chooser.contains(text)) << text << " in " << chooser.join(", ").toStdString();
    for (const char* english : { "&Undo", "&Copy", "Look in:", "&Open", "Cancel" })
        EXPECT_FALSE(entries.contains(english) || chooser.contains(english)) << english;
}

} // namespace
} // namespace robo
