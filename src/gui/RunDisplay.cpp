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
#include <vector>

namespace robo {

namespace {

// What a pass shows of one record, copied under the robot state's lock.
struct RowCopy
{
    int number = 0;
    QString data;
    QString hora;
    QString par;
    QString direcao;
    QString timeframe;
    QString situacao;
    QString ganho;
};

std::vector<RowCopy> copy_schedule(Globais& state)
{
    std::vector<RowCopy> rows;
    std::lock_guard lock(state.lock);
    for (const auto& [key, records] : state.sinais) {
        for (const SignalRecordPtr& record : records) {
            if (!record || !record->number)
                continue; // the partial result of a failed read has no row
            RowCopy row;
            row.number = *record->number;
            if (const auto when = parse_datetime(record->datetime)) {
                row.data = qtext(format_datetime(*when, "%d/%m/%y"));
                row.hora = qtext(format_datetime(*when, "%H:%M:%S"));
            } else {
                row.data = qtext(record->datetime);
            }
            row.par = qtext(record->par);
            row.direcao = qtext(record->direcao);
            row.timeframe = QString::number(record->timeframe);
            row.situacao = qtext(record->situacao);
            row.ganho = qtext(record->ganho.str());
            rows.push_back(std::move(row));
        }
    }
    return rows;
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
    if (x >= counter.load()) {
        table.setRowCount(x + 1);
        counter.store(x);
        table.setItem(x, y, centred_item(text));
        return;
    }
    if (x >= table.rowCount())
        table.setRowCount(x + 1); // a save emptied the table behind the counter's back
    if (QTableWidgetItem* item = table.item(x, y))
        item->setText(text);
    else
        table.setItem(x, y, centred_item(text));
}

void refresh_view(const RunDisplayWidgets& w, Globais& state)
{
    const int wins = state.wins.load();
    const int hits = state.hits.load();
    w.saldo->setText(qtext(state.saldo_atual.get().str()));
    w.ganho->setText(ganho_text(state.ganho.get()));
    w.wins->setText(QString::number(wins));
    w.hits->setText(QString::number(hits));
    w.stop_win->setText(qtext(state.stop_win_valor.get().str()));
    w.stop_loss->setText(qtext(state.stop_loss_valor.get().str()));
    w.porcentagem_de_wins->setText(win_percentage_text(wins, hits));

    for (const RowCopy& row : copy_schedule(state)) {
        const QString cells[] = {row.data, row.hora, row.par, row.direcao, row.timeframe, row.situacao, row.ganho};
        for (int column = 0; column < 7; ++column)
            set_item_table(*w.entradas, state.linhas_tabela_de_entradas, row.number, column, cells[column]);
    }

    const auto news = state.noticias.snapshot();
    int i = 0;
    for (const Noticia& item : news->noticias) {
        set_item_table(*w.noticias, state.linhas_tabela_de_noticias, i, 0, qtext(item.hora));
        set_item_table(*w.noticias, state.linhas_tabela_de_noticias, i, 1, qtext(item.moeda));
        set_item_table(*w.noticias, state.linhas_tabela_de_noticias, i, 2, qtext(item.texto));
        ++i;
    }

    w.lista_tab->repaint();
    w.entradas->repaint();
    w.noticias->repaint();
}

} // namespace robo
