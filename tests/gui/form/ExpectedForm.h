#pragma once

#include <QString>

#include <utility>
#include <vector>

// What the main window must show that its table cannot say: the sheet text
// each style family stands for, which siblings may overlap, and where Tab
// goes. The objects, rectangles, fonts, captions, ranges and items are read
// from the table itself (FormTable.h).
namespace expected_form {

// The sheet text a widget of class cls takes for the table's style family
// (empty family: no sheet of its own).
QString sheet_text(const QString& family, const QString& cls);

// Sibling pairs whose rectangles overlap, the one created first (lying
// underneath) named first.
const std::vector<std::pair<QString, QString>>& overlaps();

struct FocusChain
{
    const char* page;
    std::vector<const char*> widgets;
};

// The order in which Tab walks the widgets of each page.
const std::vector<FocusChain>& focus_chains();

} // namespace expected_form
