/*
 * Keeps a copy of each written row, indexed by record number, and compares records with it to find
 * stale rows. Signals from the table's model drop copies: an edit drops the rows it covers, a
 * structural change those from the first affected row on. Only the edit handler honours m_writing,
 * so wrote() has to come after the row's cells are set, which may resize the table.
 */
#include "gui/ShownRows.h"

#include "globais/SignalRecord.h"

#include <QAbstractItemModel>
#include <QTableWidget>

#include <algorithm>

namespace robo {

namespace {

// The table shows a whole number and a real one differently ("5" and "5.0").
bool same_shown(const Number& a, const Number& b)
{
    return a.is_int() == b.is_int() && a == b;
}

} // namespace

ScheduleRow ScheduleRow::of(const SignalRecord& record)
{
    return { record.number.value_or(0), record.datetime, record.par, record.direcao, record.timeframe, record.situacao,
        record.ganho };
}

ShownRows::ShownRows(QTableWidget& table)
{
    const QAbstractItemModel* model = table.model();
    connect(model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from, const QModelIndex& to) {
        if (!m_writing)
            forget(from.row(), to.row());
    });
    // Removing row 3 moves every later row up, so the copies from 3 on no longer match their
    // places.
    connect(model, &QAbstractItemModel::rowsRemoved, this,
        [this](const QModelIndex&, int first, int) { forget_from(first); });
    connect(model, &QAbstractItemModel::rowsInserted, this,
        [this](const QModelIndex&, int first, int) { forget_from(first); });
    connect(model, &QAbstractItemModel::rowsMoved, this, [this] { forget_from(0); });
    connect(model, &QAbstractItemModel::modelReset, this, [this] { forget_from(0); });
    connect(model, &QAbstractItemModel::layoutChanged, this, [this] { forget_from(0); });
}

bool ShownRows::shows(const SignalRecord& record) const
{
    if (!record.number || *record.number < 0 || static_cast<std::size_t>(*record.number) >= m_rows.size())
        return false;
    const std::optional<ScheduleRow>& shown = m_rows[static_cast<std::size_t>(*record.number)];
    return shown && shown->datetime == record.datetime && shown->par == record.par && shown->direcao == record.direcao
        && shown->timeframe == record.timeframe && shown->situacao == record.situacao
        && same_shown(shown->ganho, record.ganho);
}

void ShownRows::wrote(ScheduleRow row)
{
    if (row.number < 0)
        return;
    const auto at = static_cast<std::size_t>(row.number);
    // Row 5 written first makes six slots; 0 to 4 stay empty and count as not shown.
    if (at >= m_rows.size())
        m_rows.resize(at + 1);
    m_rows[at] = std::move(row);
}

void ShownRows::forget(int first, int last)
{
    // `last` is inclusive: with 4 copies, forget(2, 9) stops at 4 and clears 2 and 3.
    const auto end = std::min(m_rows.size(), static_cast<std::size_t>(std::max(last + 1, 0)));
    for (auto at = static_cast<std::size_t>(std::max(first, 0)); at < end; ++at)
        m_rows[at].reset();
}

void ShownRows::forget_from(int first)
{
    // The minimum means this only ever shortens the vector.
    m_rows.resize(std::min(m_rows.size(), static_cast<std::size_t>(std::max(first, 0))));
}

} // namespace robo
