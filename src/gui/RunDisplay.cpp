#include "gui/RunDisplay.h"

#include "globais/Globais.h"
#include "gui/QtText.h"
#include "util/DateTime.h"
#include "util/Numbers.h"

#include <QLineEdit>
#include <QTableWidget>
#include <QTableWidgetItem>

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace robo {

namespace {

// The records whose row does not show them yet, copied under the robot
// state's lock; the texts are made after the lock is let go, so the workers
// never wait on them. A row below the highest one written (`counter`) that
// shows its record is left alone: writing it again would change nothing.
std::vector<ScheduleRow> changed_rows(Globais& state, const ShownRows& shown, int counter)
{
    std::vector<ScheduleRow> rows;
    std::lock_guard lock(state.lock);
    for (const auto& [key, records] : state.sinais) {
        for (const SignalRecordPtr& record : records) {
            if (!record || !record->number)
                continue; // the partial result of a failed read has no row
            if (*record->number < counter && shown.shows(*record))
                continue;
            rows.push_back(ScheduleRow::of(*record));
        }
    }
    return rows;
}

struct DateCells
{
    QString data;
    QString hora;
};

// The date and time cells of a record's datetime text. Every pass shows the
// same few minutes again, so each text is worked out once; the table is only
// drawn on the GUI thread.
const DateCells& date_cells(const std::string& datetime)
{
    constexpr std::size_t kKept = 4096;
    thread_local std::unordered_map<std::string, DateCells> known;
    if (const auto it = known.find(datetime); it != known.end())
        return it->second;
    if (known.size() >= kKept)
        known.clear();
    DateCells cells;
    if (const auto when = parse_datetime(datetime)) {
        cells.data = qtext(format_datetime(*when, "%d/%m/%y"));
        cells.hora = qtext(format_datetime(*when, "%H:%M:%S"));
    } else {
        cells.data = qtext(datetime);
    }
    return known.emplace(datetime, std::move(cells)).first->second;
}

// A line edit is only given a text it does not show yet: setting the same
// text again still redraws it.
void show_text(QLineEdit& field, const QString& text)
{
    if (field.text() != text)
        field.setText(text);
}

QTableWidgetItem* centred_item(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

} // namespace

QString win_percentage_text(int wins, int hits)
{
    if (wins + hits <= 0)
        return QStringLiteral("100%");
    const double share = static_cast<double>(wins) / static_cast<double>(wins + hits) * 100.0;
    return qtext(py_repr(round2(share))) + QLatin1Char('%');
}

QString ganho_text(const Number& ganho)
{
    return ganho.is_int() ? qtext(ganho.str()) : qtext(py_repr(round2(ganho.as_double())));
}

void set_item_table(QTableWidget& table, std::atomic<int>& counter, int x, int y, const QString& text)
{
    if (x < 0 || y < 0 || y >= table.columnCount())
        return;
    // A cell that already shows `text` is left alone, so a pass that writes
    // every row again only redraws what changed.
    if (x >= counter.load()) {
        if (table.rowCount() != x + 1)
            table.setRowCount(x + 1);
        counter.store(x);
        const QTableWidgetItem* item = table.item(x, y);
        if (!item || item->text() != text)
            table.setItem(x, y, centred_item(text));
        return;
    }
    if (x >= table.rowCount())
        table.setRowCount(x + 1); // a save emptied the table behind the counter's back
    if (QTableWidgetItem* item = table.item(x, y)) {
        if (item->text() != text)
            item->setText(text);
    } else {
        table.setItem(x, y, centred_item(text));
    }
}

RunDisplay::RunDisplay(const RunDisplayWidgets& widgets)
    : m_widgets(widgets)
    , m_shown(*widgets.entradas)
{
}

void RunDisplay::refresh(Globais& state)
{
    const RunDisplayWidgets& w = m_widgets;
    const int wins = state.wins.load();
    const int hits = state.hits.load();
    show_text(*w.saldo, qtext(state.saldo_atual.get().str()));
    show_text(*w.ganho, ganho_text(state.ganho.get()));
    show_text(*w.wins, QString::number(wins));
    show_text(*w.hits, QString::number(hits));
    show_text(*w.stop_win, qtext(state.stop_win_valor.get().str()));
    show_text(*w.stop_loss, qtext(state.stop_loss_valor.get().str()));
    show_text(*w.porcentagem_de_wins, win_percentage_text(wins, hits));

    m_shown.begin_writing();
    for (ScheduleRow& row : changed_rows(state, m_shown, state.linhas_tabela_de_entradas.load())) {
        const DateCells& date = date_cells(row.datetime);
        const QString cells[] = { date.data, date.hora, qtext(row.par), qtext(row.direcao),
            QString::number(row.timeframe), qtext(row.situacao), qtext(row.ganho.str()) };
        for (int column = 0; column < 7; ++column)
            set_item_table(*w.entradas, state.linhas_tabela_de_entradas, row.number, column, cells[column]);
        m_shown.wrote(std::move(row));
    }
    m_shown.end_writing();

    const auto news = state.noticias.snapshot();
    int i = 0;
    for (const Noticia& item : news->noticias) {
        set_item_table(*w.noticias, state.linhas_tabela_de_noticias, i, 0, qtext(item.hora));
        set_item_table(*w.noticias, state.linhas_tabela_de_noticias, i, 1, qtext(item.moeda));
        set_item_table(*w.noticias, state.linhas_tabela_de_noticias, i, 2, qtext(item.texto));
        ++i;
    }
    // The widgets whose text changed schedule their own redraw; nothing here
    // paints while the pass runs.
}

} // namespace robo
