#pragma once

#include "gui/ShownRows.h"

#include <QString>

#include <atomic>

class QLineEdit;
class QTableWidget;

namespace robo {

class Globais;
class Number;

// The Lista tab's view of the running robot: counters, win percentage, the
// signal table (row = the record's number) and the news table.
struct RunDisplayWidgets
{
    QLineEdit* saldo = nullptr;
    QLineEdit* ganho = nullptr;
    QLineEdit* wins = nullptr;
    QLineEdit* hits = nullptr;
    QLineEdit* stop_win = nullptr;
    QLineEdit* stop_loss = nullptr;
    QLineEdit* porcentagem_de_wins = nullptr;
    QTableWidget* entradas = nullptr;
    QTableWidget* noticias = nullptr;
};

// "100%" before any result, else the share of wins rounded to two decimals
// in the program's number text: "100.0%", "66.67%", "3.12%".
QString win_percentage_text(int wins, int hits);

// The profit as the window shows it: whole numbers unchanged, others
// rounded to two decimals (ties to even on the exact binary value).
QString ganho_text(const Number& ganho);

// Writes `text` at (`x`, `y`). `counter` holds the highest row written since
// the last reset: a row at or above it sets the row count to x + 1 and gets
// a fresh centred item; a lower row has its item's text replaced in place
// (an empty cell gets a fresh item without touching the row count). A cell
// that already shows `text` keeps its item.
void set_item_table(QTableWidget& table, std::atomic<int>& counter, int x, int y, const QString& text);

// Keeps the Lista tab up to the robot state. Each refresh changes only the
// texts that differ from what is shown, and writes only the signal rows whose
// record changed since it last wrote them; the changed widgets are redrawn
// later by the event loop, never during the pass. The changed records and the
// news are copied under their locks first, so a pass never sees a half-changed
// structure and never holds a lock while it makes texts or touches widgets.
class RunDisplay
{
public:
    explicit RunDisplay(const RunDisplayWidgets& widgets);

    void refresh(Globais& state);

private:
    RunDisplayWidgets m_widgets;
    ShownRows m_shown;
};

} // namespace robo
