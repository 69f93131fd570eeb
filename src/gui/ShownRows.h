#pragma once

#include "util/Number.h"

#include <QObject>

#include <optional>
#include <string>
#include <vector>

class QTableWidget;

namespace robo {

struct SignalRecord;

// One signal record as its row of the signal table shows it.
struct ScheduleRow
{
    int number = 0;
    std::string datetime;
    std::string par;
    std::string direcao;
    int timeframe = 0;
    std::string situacao;
    Number ganho;

    static ScheduleRow of(const SignalRecord& record);
};

// The rows of a signal table as the run display last wrote them, so that a
// pass writes only the records that changed since. Whatever else changes the
// table (a save empties it, the trader edits a cell, a cell is written through
// another slot) makes it forget the rows touched, which the next pass then
// writes again.
class ShownRows final : public QObject
{
public:
    // Outlived by `table`.
    explicit ShownRows(QTableWidget& table);

    // Whether the row of `record` shows exactly what `record` holds now.
    bool shows(const SignalRecord& record) const;

    // What the display itself writes between these two calls changes the
    // table without making it forget; each row it wrote is handed to wrote().
    void begin_writing() { m_writing = true; }
    void wrote(ScheduleRow row);
    void end_writing() { m_writing = false; }

private:
    void forget(int first, int last);
    void forget_from(int first);

    std::vector<std::optional<ScheduleRow>> m_rows; // by row number
    bool m_writing = false;
};

} // namespace robo
