/*
 * Turns the indented text table into a flat list of rows. Each line that is neither blank nor a
 * comment is split into words, its key=value words become settings, and its indentation decides
 * its parent. Rows stay in file order, which the tests rely on as creation order. A malformed line
 * ends the program, so callers never see a partial table.
 */
#include "FormTable.h"

#include <QFile>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>

namespace form_table {

namespace {

[[noreturn]] void fail(int line, const QString& why)
{
    std::fprintf(stderr, "%s:%d: %s\n", ROBO_FORM_TABLE, line, qPrintable(why));
    std::exit(2);
}

// Blank-separated words; double quotes keep blanks inside a word and are dropped.
QStringList words(const QString& line)
{
    QStringList out;
    QString word;
    bool quoted = false;
    // Tells an empty quoted word from no word at all: "" yields an empty word, while a run of
    // blanks yields none.
    bool any = false;
    for (const QChar c : line) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c.isSpace() && !quoted) {
            if (any)
                out << word;
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    if (any)
        out << word;
    return out;
}

QRect rectangle(const QString& text, int line)
{
    const QStringList parts = text.split(',');
    if (parts.size() != 4)
        fail(line, "geo needs x,y,w,h");
    return QRect(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt());
}

Row row_of(const QStringList& tokens, int line)
{
    if (tokens.size() < 2)
        fail(line, "a row needs a name and a class");
    Row row;
    row.name = tokens[0];
    row.cls = tokens[1];
    for (const QString& token : tokens.mid(2)) {
        // Splits at the first equals sign only, so text=a=b gives the key text and the value a=b.
        const int equals = token.indexOf('=');
        row.settings.insert(equals < 0 ? token : token.left(equals), equals < 0 ? QString() : token.mid(equals + 1));
    }
    if (row.has("geo"))
        row.geometry = rectangle(row.value("geo"), line);
    if (row.has("font"))
        row.font = row.value("font") == "s" ? Font::Small : Font::Standard;
    row.style = row.value("style");
    for (const char* key : { "text", "title", "placeholder", "windowTitle" })
        if (row.has(key))
            row.caption = row.value(key);
    return row;
}

std::vector<Row> read()
{
    QFile file(ROBO_FORM_TABLE);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        fail(0, "cannot be read");
    QTextStream in(&file);
    in.setCodec("UTF-8");
    std::vector<Row> rows;
    std::vector<QString> owners; // the object each depth's children belong to
    int number = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        ++number;
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith('#'))
            continue;
        const int blanks = static_cast<int>(line.indexOf(trimmed.at(0)));
        if (blanks % 2 != 0)
            fail(number, "indentation must be a multiple of two blanks");
        const std::size_t depth = static_cast<std::size_t>(blanks / 2);
        // A row may go at most one level deeper than the row before it, and only the first row may
        // stand at depth 0.
        if (depth > owners.size() || (depth == 0 && !rows.empty()))
            fail(number, "misplaced row");
        // Cuts the chain back to this row's ancestors: after rows at depths 0, 1 and 2, a new row
        // at depth 1 keeps only the window's entry.
        owners.resize(depth);
        Row row = row_of(words(trimmed), number);
        row.parent = depth == 0 ? QString() : owners.back();
        // A layout's children belong to the widget the layout lays out.
        owners.push_back(row.cls.endsWith("Layout") ? row.parent : row.name);
        rows.push_back(std::move(row));
    }
    if (rows.empty())
        fail(number, "holds no row");
    return rows;
}

} // namespace

const std::vector<Row>& rows()
{
    static const std::vector<Row> table = read();
    return table;
}

} // namespace form_table
