#pragma once

#include <QRect>
#include <QString>

#include <vector>

// What the main window form must hold, written out independently of the table
// the form is generated from, so a slip in either one shows.
namespace expected_form {

enum class Font { Inherited, Standard, Small };

enum class Sheet {
    None,            // no sheet of its own
    Empty,           // the empty sheet
    Window,          // the window's three rules
    Field,           // border rules for the widget's own class, focus rule included
    PaddedField,     // the line edit field rules with padding
    Display,         // the line edit field rules without the focus rule
    DisplayNewline,  // the same, ending in a line break
    Button,
    Indicator,       // the indicator rules of the widget's own class
    SmallIndicator,  // the check box indicator rules and an 8 pt font rule
    StatusFrame,     // the status frame declarations
    StatusFrameBlank,  // the same with a blank after the first declaration
    Table,
};

struct Object {
    const char* name;
    const char* cls;
    const char* parent;  // a tab page names the tab widget, a stack page the stack
    QRect geometry;      // empty: placed by a layout, or not a widget
    Font font;
    Sheet sheet;
    QString caption;     // text, title, placeholder or tab text; empty: none
};

// Every object of the form in creation order, the window first.
const std::vector<Object>& objects();

// The sheet text a widget of class cls takes for the family.
QString sheet_text(Sheet sheet, const QString& cls);

struct Range {
    const char* name;
    double minimum;
    double maximum;
    double value;
    bool accelerated;
    double single_step;
};

// The spin boxes and double spin boxes.
const std::vector<Range>& ranges();

struct Items {
    const char* name;
    std::vector<QString> texts;
};

const std::vector<Items>& combo_items();

// Sibling pairs whose rectangles overlap, the one created first (lying
// underneath) named first.
const std::vector<std::pair<QString, QString>>& overlaps();

struct FocusChain {
    const char* page;
    std::vector<const char*> widgets;
};

// The order in which Tab walks the widgets of each page.
const std::vector<FocusChain>& focus_chains();

}  // namespace expected_form
