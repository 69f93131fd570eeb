#pragma once

#include <QMap>
#include <QRect>
#include <QString>
#include <QStringList>

#include <vector>

// The main window's table (src/gui/form/main_window_form.txt), read while the
// test runs: the window is checked against the very table its form is
// generated from, so a form or a window that drifts from the table shows,
// and every change of the layout is made in the table alone.
namespace form_table {

enum class Font { Inherited, Standard, Small };

struct Row
{
    QString name;
    QString cls;
    // The nearest object above it in the table that is not a layout: a tab
    // page names the tab widget, a stack page the stack.
    QString parent;
    QRect geometry; // null: placed by a layout, or not a widget
    Font font = Font::Inherited;
    QString style; // the sheet family as the table writes it; empty: no sheet of its own
    QString caption; // text, title, placeholder or window title; empty: none
    QMap<QString, QString> settings; // every key as written; a key without a value maps to ""

    bool has(const QString& key) const { return settings.contains(key); }
    QString value(const QString& key, const QString& otherwise = {}) const { return settings.value(key, otherwise); }
};

// Every row of the table in creation order, the window first. A table that
// cannot be read ends the test program with the reason.
const std::vector<Row>& rows();

} // namespace form_table
