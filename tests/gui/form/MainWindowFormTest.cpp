/*
 * Builds the main window afresh for each test and checks it against the form table and the
 * expectations in expected_form. Most tests walk the table's rows, look each object up by name and
 * compare one aspect, such as class, geometry, font, sheet or caption; others count or walk the
 * real objects so that unlisted ones show too. A test environment creates the QApplication before
 * the first test, since no widget can exist without it. Tests that depend on polished fonts or
 * finished layouts must call show_every_page first.
 */
#include "MainWindowForm.h"
#include "ExpectedForm.h"
#include "FormTable.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHeaderView>
#include <QMainWindow>
#include <QSet>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <set>

// GoogleTest finds PrintTo through the argument's own namespace. QString is a global type, so this
// overload must stay outside the unnamed namespace below or failures would print raw bytes or list
// elements.
void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

// Prints in the x,y,w,h order of the table's geo key, so a failure can be compared with the row
// directly.
void PrintTo(const QRect& rect, std::ostream* out)
{
    *out << rect.x() << ',' << rect.y() << ',' << rect.width() << ',' << rect.height();
}

namespace {

// Ties the application's life to the test run: SetUp comes before the first test's fixture is
// built, and TearDown after the last one is gone.
class QtApp : public ::testing::Environment
{
public:
    void SetUp() override { app_ = std::make_unique<QApplication>(argc_, argv_); }
    void TearDown() override { app_.reset(); }

private:
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so both are
    // members rather than locals of SetUp. They are declared before app_ and therefore outlive it.
    int argc_ = 1;
    char name_[16] = "gui_form_test";
    char* argv_[2] = { name_, nullptr };
    std::unique_ptr<QApplication> app_;
};
// Runs during static initialisation, before the tests start. GoogleTest takes ownership of the
// environment and deletes it; the variable exists only so that the call can stand at namespace
// scope.
const auto* const qt_app = ::testing::AddGlobalTestEnvironment(new QtApp);

using form_table::Row;

// GoogleTest constructs a new fixture object for every test, so values set, buttons checked or
// pages shown in one test do not reach the next.
class MainWindowForm : public ::testing::Test
{
protected:
    void SetUp() override { ui.setupUi(&window); }

    // A missing object is recorded as a failure and returned as null without ending the test.
    // Where the test goes on to use the pointer, follow the call with ASSERT_NE, as the class and
    // spin box tests do.
    template <typename T = QWidget> T* find(const QString& name)
    {
        // findChild searches only below the window, so the window's own name needs this branch.
        if (name == window.objectName())
            return qobject_cast<T*>(&window);
        T* found = window.findChild<T*>(name);
        EXPECT_NE(found, nullptr) << qPrintable(name);
        return found;
    }

    // The text a user reads on the object: a tab page's tab text, else its
    // own caption, title or placeholder.
    QString caption(QObject* object)
    {
        if (object == &window)
            return window.windowTitle();
        // The cast gives null for a layout, which then falls through to the empty result. The tab
        // check comes before the class checks because a page does not hold its tab's text itself;
        // the tab widget does, and indexOf gives -1 for anything that is not a page.
        auto* widget = qobject_cast<QWidget*>(object);
        if (widget && ui.tabWidget->indexOf(widget) >= 0)
            return ui.tabWidget->tabText(ui.tabWidget->indexOf(widget));
        if (auto* label = qobject_cast<QLabel*>(object))
            return label->text();
        // The common base class covers push buttons, radio buttons and check boxes alike.
        if (auto* button = qobject_cast<QAbstractButton*>(object))
            return button->text();
        if (auto* group = qobject_cast<QGroupBox*>(object))
            return group->title();
        if (auto* edit = qobject_cast<QLineEdit*>(object))
            return edit->placeholderText();
        // Null compares equal to the empty caption of a row without one, so other kinds of object
        // pass the caption test only if the table gives them no text.
        return {};
    }

    // Shows the window and each page once, so every widget is polished and
    // laid out as on screen.
    void show_every_page()
    {
        window.show();
        for (int tab = 0; tab < ui.tabWidget->count(); ++tab) {
            // Every stack page is visited under every tab, so the loop need not know which tab
            // holds the stack. With three tabs and two pages it makes six rounds.
            ui.tabWidget->setCurrentIndex(tab);
            for (int page = 0; page < ui.stackedWidget->count(); ++page) {
                ui.stackedWidget->setCurrentIndex(page);
                // Lets the show and layout events queued by the switch run before the next page
                // replaces this one.
                QApplication::processEvents();
            }
        }
    }

    // Every caption, item and header text of the form.
    QStringList all_texts()
    {
        QStringList texts;
        // Captions come through the table's names, while combo items and column headers are taken
        // from the widgets themselves, because caption() does not reach them.
        for (const Row& row : form_table::rows())
            texts << caption(find<QObject>(row.name));
        for (auto* combo : window.findChildren<QComboBox*>())
            for (int i = 0; i < combo->count(); ++i)
                texts << combo->itemText(i);
        for (auto* table : window.findChildren<QTableWidget*>())
            for (int column = 0; column < table->columnCount(); ++column)
                texts << table->horizontalHeaderItem(column)->text();
        return texts;
    }

    // Owns every widget that setupUi creates below it. The ui member only points at them, so its
    // pointers are valid just as long as the window.
    QMainWindow window;
    Ui::MainWindow ui;
};

// Keeps Qt's internal parts out of the checks that walk real objects: the search for unlisted
// names, the sibling order, the overlaps and the focus chain. An object without a name is left out
// as well.
bool is_form_object(const QObject* object)
{
    // Qt names the parts it builds inside its own widgets "qt_...", the
    // main window's layout "_layout" and the tab bar's scroll buttons.
    const QString name = object->objectName();
    return !name.isEmpty() && !name.startsWith("qt_") && name != "_layout" && name != "ScrollLeftButton"
        && name != "ScrollRightButton";
}

// Checks both directions: each row must find its object, and each named object must have a row.
TEST_F(MainWindowForm, HoldsExactlyTheListedObjectsWithTheirClassesAndParents)
{
    QSet<QString> listed;
    for (const Row& row : form_table::rows()) {
        SCOPED_TRACE(qPrintable(row.name));
        listed.insert(row.name);
        QObject* object = find<QObject>(row.name);
        ASSERT_NE(object, nullptr);
        // className() gives the exact class, so a subclass in place of the listed one fails too.
        EXPECT_EQ(QString(object->metaObject()->className()), row.cls);
        if (row.name == window.objectName())
            continue;
        // Lookups by name are only meaningful if names are unique in the whole tree. The window is
        // skipped above because findChildren does not count the object it starts from.
        EXPECT_EQ(window.findChildren<QObject*>(row.name).size(), 1);
        auto* widget = qobject_cast<QWidget*>(object);
        // QTabWidget puts its pages into an internal stack, so a page's direct parent is not the
        // tab widget and membership is checked through indexOf. A layout is asked for the widget
        // it lays out, which matches the table's rule that a layout is never named as a parent.
        if (row.parent == "tabWidget")
            EXPECT_GE(ui.tabWidget->indexOf(widget), 0);
        else if (auto* layout = qobject_cast<QLayout*>(object))
            EXPECT_EQ(layout->parentWidget()->objectName(), row.parent);
        else
            EXPECT_EQ(object->parent()->objectName(), row.parent);
    }
    // The set counts a repeated name once, so two rows sharing a name would make the total fall
    // short.
    EXPECT_EQ(listed.size(), 167); // the window and the 166 objects built on it

    // Collects all the names before checking, so one failure message shows every unlisted object.
    QStringList unlisted;
    for (const QObject* object : window.findChildren<QObject*>())
        if (is_form_object(object) && !listed.contains(object->objectName()))
            unlisted << object->objectName();
    EXPECT_TRUE(unlisted.isEmpty()) << qPrintable(unlisted.join(", "));
}

TEST_F(MainWindowForm, BuildsSiblingsInTheListedOrder)
{
    // Creation order decides which sibling lies on top and the focus order.
    // The pages are left out: showing a page raises it above its siblings.
    QMap<QString, QStringList> listed_children;
    for (const Row& row : form_table::rows())
        if (row.name != window.objectName() && row.parent != "tabWidget" && row.parent != "stackedWidget")
            listed_children[row.parent] << row.name;
    // Compares one parent at a time. QObject appends a new child to the end of children(), so that
    // list shows the creation order, and equal lists also prove that no sibling is missing or
    // extra.
    for (auto it = listed_children.cbegin(); it != listed_children.cend(); ++it) {
        SCOPED_TRACE(qPrintable(it.key()));
        QStringList built;
        for (const QObject* child : find<QObject>(it.key())->children())
            if (is_form_object(child))
                built << child->objectName();
        EXPECT_EQ(built, it.value());
    }
}

TEST_F(MainWindowForm, PlacesEveryWidgetAtItsRectangle)
{
    for (const Row& row : form_table::rows()) {
        // A row without a geo key keeps a null rectangle: a layout places it or it is no widget.
        // The window's size is checked in a test of its own.
        if (row.geometry.isNull() || row.name == window.objectName())
            continue;
        SCOPED_TRACE(qPrintable(row.name));
        // Read before the window is shown, relative to the parent, just as setupUi left it.
        EXPECT_EQ(find(row.name)->geometry(), row.geometry);
    }
}

TEST_F(MainWindowForm, SetsTheStandardAndSmallFontsOnlyWhereListedAndShowsEveryTextAtItsSize)
{
    // The font a widget shows is also shaped by the sheets' font rules; on
    // screen every text is 10 pt but the check boxes with the small font.
    show_every_page();
    for (const Row& row : form_table::rows()) {
        auto* widget = qobject_cast<QWidget*>(find<QObject>(row.name));
        if (!widget)
            continue;
        SCOPED_TRACE(qPrintable(row.name));
        // WA_SetFont marks a widget that has a font of its own. It tells a standard font set on
        // the widget from the same font merely inherited, which the size check below cannot do.
        EXPECT_EQ(widget->testAttribute(Qt::WA_SetFont), row.font != form_table::Font::Inherited);
        const QFont font = widget->font();
        // family() returns the family asked for, not the one the system found for it, so this
        // holds on machines without the font.
        EXPECT_EQ(font.family(), kFormFontFamily);
        // Inherited and standard fonts must both show at 10 pt; only the small one shows at 8.
        EXPECT_EQ(font.pointSize(), row.font == form_table::Font::Small ? 8 : 10);
        EXPECT_FALSE(font.bold());
        EXPECT_FALSE(font.italic());
        EXPECT_EQ(font.weight(), QFont::Normal);
    }
}

TEST_F(MainWindowForm, GivesEveryWidgetTheSheetOfItsStyleFamily)
{
    for (const Row& row : form_table::rows()) {
        auto* widget = qobject_cast<QWidget*>(find<QObject>(row.name));
        // Layouts have no style sheet, so their rows are passed over.
        if (!widget)
            continue;
        SCOPED_TRACE(qPrintable(row.name));
        // styleSheet() returns only what was set on the widget itself. A child without a sheet
        // therefore gives an empty string even though the window's sheet applies to it.
        EXPECT_EQ(widget->styleSheet(), expected_form::sheet_text(row.style, row.cls));
    }
}

TEST_F(MainWindowForm, ShowsEveryCaptionExactly)
{
    for (const Row& row : form_table::rows()) {
        SCOPED_TRACE(qPrintable(row.name));
        EXPECT_EQ(caption(find<QObject>(row.name)), row.caption);
    }
}

TEST_F(MainWindowForm, TextsAreComposedWithoutLookAlikeCharacters)
{
    // A degree sign typed as the ordinal indicator, an ellipsis for three full
    // stops, a replacement character or "Ã" from a wrongly decoded file.
    for (const QString& text : all_texts()) {
        SCOPED_TRACE(qPrintable(text));
        // Composed form stores an accented letter as one character. A "c" followed by a combining
        // cedilla would normalise to the single "ç" and so differ from the original.
        EXPECT_EQ(text, text.normalized(QString::NormalizationForm_C));
        // "Ã" gives away UTF-8 read as Latin-1: the two bytes C3 A7 of "ç" then show as "Ã§". A
        // caption that really needs a capital "Ã" would fail here as well.
        for (const QChar bad : { QChar(0x00BA), QChar(0x2026), QChar(0xFFFD), QChar(0x00C3) })
            EXPECT_FALSE(text.contains(bad));
        // Blanks at either end are accepted only in these captions, where they are part of the
        // text.
        if (text != text.trimmed()) {
            EXPECT_TRUE(text.startsWith("Pre-Operação:") || text == "Minutos Antes: " || text == "Minutos Após: "
                || text == "1° Entrada ( % ): ");
        }
    }
    // The lengths pin the trailing blanks, which are invisible in a printed failure. "Minutos
    // Antes: " has 7 + 1 + 5 characters, then the colon and a blank, which makes 15; "Minutos
    // Após: " has 14, provided "ó" is one character.
    EXPECT_EQ(ui.groupBox_pre_opercao->title().size(), 70);
    EXPECT_EQ(ui.label_minutos_antes->text().size(), 15);
    EXPECT_EQ(ui.label_minutos_apos->text().size(), 14);
    // Position 1 is the sign right after the leading digit, as in "1° Entrada", and it must be the
    // degree sign U+00B0.
    for (const QString& entry :
        { ui.label_pri_entrada->text(), ui.label_pri_entrada_gale->text(), ui.label_soros_pri_entrada->text(),
            ui.label_sorosgale_pri_entrada->text(), ui.label_manual_pri_entrada->text() })
        EXPECT_EQ(entry.at(1), QChar(0x00B0)) << qPrintable(entry);
}

// A spin box clamps on setValue, so the range must be set first. A QSpinBox starts with the range
// 0 to 99: a value of 150 set before a maximum of 200 would stay at 99.
TEST_F(MainWindowForm, SetsRangesBeforeValuesSoEveryBoxStartsAtItsValueAndClamps)
{
    int boxes = 0;
    for (const Row& row : form_table::rows()) {
        if (row.cls != "QSpinBox" && row.cls != "QDoubleSpinBox")
            continue;
        SCOPED_TRACE(qPrintable(row.name));
        ++boxes;
        // Asserted because a missing key would read as 0 and compare against a range nobody wrote.
        ASSERT_TRUE(row.has("minimum") && row.has("maximum"));
        const double minimum = row.value("minimum").toDouble();
        const double maximum = row.value("maximum").toDouble();
        // A box without a value of its own starts at its minimum.
        const double value = row.value("value", row.value("minimum")).toDouble();
        // Without the key the step is Qt's default of 1.
        const double single_step = row.value("singleStep", "1").toDouble();
        auto* box = find<QAbstractSpinBox>(row.name);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->isAccelerated(), row.value("accelerated") == "true");
        EXPECT_FALSE(box->wrapping());
        if (auto* whole = qobject_cast<QSpinBox*>(box)) {
            EXPECT_EQ(whole->minimum(), minimum);
            EXPECT_EQ(whole->maximum(), maximum);
            EXPECT_EQ(whole->value(), value);
            EXPECT_EQ(whole->singleStep(), single_step);
            // Goes past each end to show that the box clamps instead of refusing: with a maximum
            // of 100, setting 150 must leave 100.
            whole->setValue(static_cast<int>(maximum) + 50);
            EXPECT_EQ(whole->value(), maximum);
            whole->setValue(static_cast<int>(minimum) - 1);
            EXPECT_EQ(whole->value(), minimum);
            continue;
        }
        auto* decimal = qobject_cast<QDoubleSpinBox*>(box);
        ASSERT_NE(decimal, nullptr);
        EXPECT_DOUBLE_EQ(decimal->minimum(), minimum);
        EXPECT_DOUBLE_EQ(decimal->maximum(), maximum);
        EXPECT_DOUBLE_EQ(decimal->value(), value);
        EXPECT_DOUBLE_EQ(decimal->singleStep(), single_step);
        // Two decimals also decide how a value set by program is rounded, which the last step of
        // this loop shows.
        EXPECT_EQ(decimal->decimals(), 2);
        decimal->setValue(maximum + 1000.0);
        EXPECT_DOUBLE_EQ(decimal->value(), maximum);
        decimal->setValue(minimum - 0.5);
        EXPECT_DOUBLE_EQ(decimal->value(), minimum);
        // Rounds 1.237 to 1.24. This needs a range that contains 1.24; a box with a smaller
        // maximum would clamp instead and fail.
        decimal->setValue(1.237);
        EXPECT_DOUBLE_EQ(decimal->value(), 1.24);
    }
    // Counts every kind of spin box in the window, so one without a row, or of a class the loop
    // passes over, makes the totals differ.
    EXPECT_EQ(boxes, window.findChildren<QAbstractSpinBox*>().size());
}

TEST_F(MainWindowForm, StepsTheFirstEntriesByATenth)
{
    // One step from the minimum lands a tenth above it, not on a rounded value.
    ui.doubleSpinBox_pri_entrada->setValue(0.01);
    ui.doubleSpinBox_pri_entrada->stepUp();
    EXPECT_DOUBLE_EQ(ui.doubleSpinBox_pri_entrada->value(), 0.11);
    ui.doubleSpinBox_sorosgale_pri_entrada->setValue(0.10);
    // 0.10 less 0.1 would be 0.00, which lies below the minimum, so the box stops at 0.05. The
    // next step up starts from that clamped value and gives 0.15.
    ui.doubleSpinBox_sorosgale_pri_entrada->stepDown();
    EXPECT_DOUBLE_EQ(ui.doubleSpinBox_sorosgale_pri_entrada->value(), 0.05);
    ui.doubleSpinBox_sorosgale_pri_entrada->stepUp();
    EXPECT_DOUBLE_EQ(ui.doubleSpinBox_sorosgale_pri_entrada->value(), 0.15);
}

TEST_F(MainWindowForm, OffersTheListedComboItemsAndStartsOnTheFirst)
{
    int combos = 0;
    for (const Row& row : form_table::rows()) {
        if (row.cls != "QComboBox")
            continue;
        SCOPED_TRACE(qPrintable(row.name));
        ++combos;
        auto* combo = find<QComboBox>(row.name);
        ASSERT_NE(combo, nullptr);
        QStringList texts;
        for (int i = 0; i < combo->count(); ++i)
            texts << combo->itemText(i);
        // Items are separated by a vertical bar, so "A|B" stands for two. Splitting an empty value
        // gives one empty string rather than none, so a combo box without items would not match.
        EXPECT_EQ(texts, row.value("items").split('|'));
        EXPECT_EQ(combo->currentIndex(), 0);
        EXPECT_FALSE(combo->isEditable());
    }
    // A combo box that has no row in the table shows up here.
    EXPECT_EQ(window.findChildren<QComboBox*>().size(), combos);
}

TEST_F(MainWindowForm, OverlapsOnlyWhereListedWithTheLaterSiblingOnTop)
{
    // Catches a mistyped rectangle without restating it, and a changed
    // creation order that would bury a status frame.
    std::set<std::pair<QString, QString>> found;
    for (const Row& row : form_table::rows()) {
        if (row.geometry.isNull() || row.name == window.objectName())
            continue;
        QWidget* lower = find(row.name);
        const QObjectList siblings = lower->parent()->children();
        for (QObject* other : siblings) {
            auto* upper = qobject_cast<const QWidget*>(other);
            // Siblings later in children() are drawn above earlier ones. Asking for a higher index
            // records each pair once, with the lower widget first, as overlaps() lists it.
            if (upper && upper != lower && is_form_object(upper) && siblings.indexOf(other) > siblings.indexOf(lower)
                && upper->geometry().intersects(lower->geometry()))
                found.insert({ lower->objectName(), upper->objectName() });
        }
    }
    // Copying into a set makes the listed order irrelevant and lets the whole result be compared
    // in one step.
    const auto& listed = expected_form::overlaps();
    const std::set<std::pair<QString, QString>> expected(listed.begin(), listed.end());
    EXPECT_EQ(found, expected);
}

TEST_F(MainWindowForm, TabWalksEachPageInCreationOrder)
{
    QList<QWidget*> chain;
    QWidget* widget = &window;
    // The focus chain is a ring that leads back to the window, where the walk starts, so the end
    // test must come after the first step.
    do {
        // StrongFocus contains the TabFocus bit and ClickFocus does not, so widgets that only a
        // click can focus are left out.
        if (is_form_object(widget) && (widget->focusPolicy() & Qt::TabFocus))
            chain << widget;
        widget = widget->nextInFocusChain();
    } while (widget != &window);

    for (const expected_form::FocusChain& page : expected_form::focus_chains()) {
        SCOPED_TRACE(page.page);
        QWidget* root = find(page.page);
        QStringList walked;
        // The chain spans the whole window, hidden pages included. Filtering by ancestor keeps its
        // order, so each page is checked without being shown.
        for (QWidget* focusable : chain)
            if (root->isAncestorOf(focusable))
                walked << focusable->objectName();
        EXPECT_EQ(walked, QStringList(page.widgets.begin(), page.widgets.end()));
    }
}

TEST_F(MainWindowForm, FixesTheWindowSizeAndOpensOnTheFirstTabAndPage)
{
    for (QWidget* widget : { static_cast<QWidget*>(&window), static_cast<QWidget*>(ui.frame_principal) }) {
        SCOPED_TRACE(qPrintable(widget->objectName()));
        // Equal minimum and maximum sizes are what keep the window from being resized; the central
        // frame has the same limits and so fills it.
        EXPECT_EQ(widget->minimumSize(), QSize(1000, 700));
        EXPECT_EQ(widget->maximumSize(), QSize(1000, 700));
        EXPECT_EQ(widget->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
        EXPECT_EQ(widget->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    }
    EXPECT_EQ(window.size(), QSize(1000, 700));
    EXPECT_EQ(window.centralWidget(), ui.frame_principal);
    EXPECT_EQ(ui.tabWidget->tabShape(), QTabWidget::Rounded);
    EXPECT_EQ(ui.tabWidget->indexOf(ui.login_tab), 0);
    EXPECT_EQ(ui.tabWidget->indexOf(ui.config_tab), 1);
    EXPECT_EQ(ui.tabWidget->indexOf(ui.lista_tab), 2);
    EXPECT_EQ(ui.stackedWidget->indexOf(ui.page_principal), 0);
    EXPECT_EQ(ui.stackedWidget->indexOf(ui.page_manual), 1);
    EXPECT_EQ(ui.tabWidget->currentIndex(), 0);
    EXPECT_EQ(ui.stackedWidget->currentIndex(), 0);
    for (QGridLayout* grid : { ui.gridLayout, ui.gridLayout_3 }) {
        // Margins and spacing that are not set come from the platform's style, so zero proves they
        // were set. For a grid, spacing() gives a value only if the horizontal and vertical
        // spacing agree, and -1 otherwise.
        EXPECT_EQ(grid->contentsMargins(), QMargins(0, 0, 0, 0));
        EXPECT_EQ(grid->spacing(), 0);
    }
}

TEST_F(MainWindowForm, BuildsTheStatusFramesAsCentredLabelsOnGreenBands)
{
    struct Frame
    {
        QFrame* frame;
        QGridLayout* layout;
        QLabel* label;
    };
    // Each status frame is paired with its own grid and label, so a label placed in the wrong
    // frame's layout fails. The green itself is checked through the style sheets.
    for (const Frame& f : { Frame { ui.frame_resposta_login, ui.gridLayout1, ui.label_status_login },
             Frame { ui.frame_resposta_configs, ui.gridLayout_6, ui.label_status_configs },
             Frame { ui.frame_manual_config, ui.gridLayout_7, ui.label_status_manual_configs },
             Frame { ui.frame_resposta_lista, ui.gridLayout_4, ui.label_status_lista } }) {
        SCOPED_TRACE(qPrintable(f.frame->objectName()));
        EXPECT_EQ(f.frame->layout(), f.layout);
        EXPECT_EQ(f.layout->itemAtPosition(0, 0)->widget(), f.label);
        EXPECT_EQ(f.frame->frameShape(), QFrame::NoFrame);
        EXPECT_EQ(f.frame->frameShadow(), QFrame::Plain);
        EXPECT_EQ(f.label->alignment(), Qt::AlignCenter);
        // isHidden() is true only after an explicit hide. isVisible() would be false here in any
        // case, because this test never shows the window.
        EXPECT_FALSE(f.frame->isHidden());
    }
}

TEST_F(MainWindowForm, StartsWithDemoAndFixedEntryChosenAndKeepsEachChoiceExclusive)
{
    EXPECT_TRUE(ui.radioButton_modo_demo->isChecked());
    EXPECT_FALSE(ui.radioButton_modo_real->isChecked());
    // The six entry models exclude one another, while the two login modes form a separate group.
    QList<QRadioButton*> models
        = { ui.radioButton_entrada_fixa_config, ui.radioButton_gale_config, ui.radioButton_sorosgale_config,
              ui.radioButton_sorosgale2_config, ui.radioButton_soros_config, ui.radioButton_manual_config };
    for (QRadioButton* model : models)
        EXPECT_EQ(model->isChecked(), model == ui.radioButton_entrada_fixa_config) << qPrintable(model->objectName());

    // Switching the login mode must leave the chosen model alone, and choosing a model further
    // down must leave the mode alone; a shared group would break one or the other.
    ui.radioButton_modo_real->setChecked(true);
    EXPECT_FALSE(ui.radioButton_modo_demo->isChecked());
    EXPECT_TRUE(ui.radioButton_entrada_fixa_config->isChecked());

    ui.radioButton_soros_config->setChecked(true);
    for (QRadioButton* model : models)
        EXPECT_EQ(model->isChecked(), model == ui.radioButton_soros_config) << qPrintable(model->objectName());
    EXPECT_TRUE(ui.radioButton_modo_real->isChecked());

    // Unchecking the chosen one by program keeps it: one model is always chosen.
    ui.radioButton_soros_config->setChecked(false);
    EXPECT_TRUE(ui.radioButton_soros_config->isChecked());
}

TEST_F(MainWindowForm, MasksThePasswordAndMakesTheDisplaysReadOnly)
{
    EXPECT_EQ(ui.lineEdit_senha->echoMode(), QLineEdit::Password);
    EXPECT_EQ(ui.lineEdit_email->echoMode(), QLineEdit::Normal);
    EXPECT_FALSE(ui.lineEdit_email->isReadOnly());
    EXPECT_FALSE(ui.lineEdit_senha->isReadOnly());
    // These fields only display results, so they must be read-only and start without text; a
    // placeholder is not part of text().
    for (QLineEdit* edit : { ui.lineEdit_local_lista, ui.lineEdit_saldo, ui.lineEdit_ganho, ui.lineEdit_stop_win,
             ui.lineEdit_stop_loss, ui.lineEdit_wins, ui.lineEdit_hits, ui.lineEdit_porcentagem_de_wins }) {
        EXPECT_TRUE(edit->isReadOnly()) << qPrintable(edit->objectName());
        EXPECT_TRUE(edit->text().isEmpty()) << qPrintable(edit->objectName());
    }
    EXPECT_TRUE(ui.textEdit_stdout->isReadOnly());
    EXPECT_FALSE(ui.pushButton_iniciar->isCheckable());
    EXPECT_FALSE(ui.pushButton_download_lista->isFlat());
    // Walks the real widgets rather than the rows, so a newly added check box is covered without a
    // change here.
    for (QCheckBox* box : window.findChildren<QCheckBox*>())
        EXPECT_FALSE(box->isChecked()) << qPrintable(box->objectName());
}

TEST_F(MainWindowForm, BuildsBothTablesEmptyWithCentredHeaders)
{
    struct Table
    {
        QTableWidget* table;
        QStringList headers;
        QList<int> point_sizes; // -1: only the family is set
    };
    for (const Table& t :
        { Table { ui.tableWidget_entradas, { "Data", "Hora", "Par", "Direção", "Duração", "Situação", "Ganho" },
              { -1, -1, -1, -1, -1, -1, -1 } },
            Table { ui.tableWidget_noticias, { "Hora", "Par", "Notícia" }, { 8, 10, 10 } } }) {
        SCOPED_TRACE(qPrintable(t.table->objectName()));
        EXPECT_EQ(t.table->rowCount(), 0);
        // Asserted because the loop below reads a header item for every expected column.
        ASSERT_EQ(t.table->columnCount(), t.headers.size());
        EXPECT_EQ(t.table->frameShape(), QFrame::WinPanel);
        EXPECT_EQ(t.table->frameShadow(), QFrame::Plain);
        EXPECT_EQ(t.table->lineWidth(), 1);
        // Editing may begin only with the platform's edit key, not with a double click or by
        // typing.
        EXPECT_EQ(t.table->editTriggers(), QAbstractItemView::EditKeyPressed);
        for (int column = 0; column < t.headers.size(); ++column) {
            const QTableWidgetItem* item = t.table->horizontalHeaderItem(column);
            ASSERT_NE(item, nullptr) << column;
            EXPECT_EQ(item->text(), t.headers.at(column));
            EXPECT_EQ(item->textAlignment(), Qt::AlignCenter);
            EXPECT_EQ(item->font().family(), kFormFontFamily);
            const bool family_only = t.point_sizes.at(column) < 0;
            // resolve() is the mask of the properties set explicitly on the item's font. A header
            // given only a family must not carry the size bit, since its size is meant to come
            // from elsewhere.
            EXPECT_EQ(item->font().resolve(),
                family_only ? QFont::FamilyResolved : QFont::FamilyResolved | QFont::SizeResolved);
            if (!family_only) {
                EXPECT_EQ(item->font().pointSize(), t.point_sizes.at(column));
            }
        }
    }
    EXPECT_EQ(ui.tableWidget_entradas->gridStyle(), Qt::DashLine);
    EXPECT_EQ(ui.tableWidget_noticias->gridStyle(), Qt::SolidLine);
    EXPECT_EQ(ui.tableWidget_entradas->horizontalHeader()->defaultSectionSize(), 135);
    // The default section width depends on the style, so a fresh table supplies the number to
    // compare with instead of a constant.
    QTableWidget untouched;
    EXPECT_EQ(ui.tableWidget_noticias->horizontalHeader()->defaultSectionSize(),
        untouched.horizontalHeader()->defaultSectionSize());
}

// The fonts the form names are Windows fonts; wherever the window runs, the
// font it gets must show every caption whole, the status line's clock text too.
TEST_F(MainWindowForm, EveryCaptionFitsItsWidgetInTheFontItIsShownIn)
{
    // Text widths measured in some other font would say nothing about the form, so the test is
    // skipped unless one of the two families is installed.
    const QStringList families = QFontDatabase().families();
    if (!families.contains(kFormFontFamily) && !families.contains(kFormFontFallback))
        GTEST_SKIP() << "neither the form's font nor its stand-in is installed";
    // Only this test runs the completing step; the others check what setupUi alone leaves behind.
    complete_main_window_form(ui, window);
    // Stands in for the running clock, so that the label is measured with a full status line
    // rather than its initial caption.
    ui.label_status_->setText("Hora: 00:00:00 | Corretora: 00:00:00");
    show_every_page();
    for (const Row& row : form_table::rows()) {
        auto* widget = qobject_cast<QWidget*>(find<QObject>(row.name));
        SCOPED_TRACE(qPrintable(row.name));
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            // contentsRect() leaves out the label's frame and margins, so this is the room the
            // text really has.
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width());
            EXPECT_LE(label->fontMetrics().height(), label->contentsRect().height());
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            // The size hint counts the indicator or border as well as the text, so it is a
            // stricter measure than the text width alone.
            EXPECT_LE(button->sizeHint().width(), button->width());
        } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
            // The title is trimmed because blanks that pad its ends need not fit.
            EXPECT_LE(group->fontMetrics().horizontalAdvance(group->title().trimmed()), group->width());
        }
    }
    // A label that reaches under a later sibling must end its text before it.
    for (const auto& [lower, upper] : expected_form::overlaps()) {
        auto* label = window.findChild<QLabel*>(lower);
        // Pairs whose lower widget is not a label are skipped, and so are those under a frame,
        // which may cover the text. Thus label_stop_win is measured against lineEdit_stop_win but
        // not against frame_resposta_lista.
        if (!label || upper.startsWith("frame_"))
            continue;
        SCOPED_TRACE(qPrintable(lower));
        // Both widgets have the same parent, so their x values can be compared: a label at x 10
        // with 80 pixels of text needs its neighbour to start at 90 or later.
        EXPECT_LE(label->x() + label->fontMetrics().horizontalAdvance(label->text()), find(upper)->x());
    }
}

} // namespace
