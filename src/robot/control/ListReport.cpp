/*
 * Words the outcome of loading a signal list for the log and the window. lines_left_out joins the
 * lines the reading dropped with the records the filing turned away; log_left_out reports that
 * list, and carregados puts its size beside the loaded count. The refusal functions word a reading
 * that gave no usable list. Nothing is kept between calls.
 */
#include "robot/control/ListReport.h"

#include "robot/RunLog.h"

#include <algorithm>

namespace robo {

namespace {

std::string lineText(const ListLine& line)
{
    return "Linha " + std::to_string(line.line) + ": " + line.reason + ".";
}

} // namespace

std::vector<ListLine> lines_left_out(const ListReading& reading, const std::vector<SignalRecordPtr>& not_filed)
{
    std::vector<ListLine> lines = reading.dropped;
    lines.reserve(lines.size() + not_filed.size());
    for (const SignalRecordPtr& record : not_filed) {
        // "%H:%M" of the record's own time: its minute.
        lines.push_back(ListLine {
            record->linha, "outro sinal no mesmo minuto (" + record->datetime.substr(0, 5) + ") já carregado" });
    }
    // The sort is stable, so entries with the same line number keep their order, with those of the
    // reading before those of the filing.
    std::stable_sort(lines.begin(), lines.end(), [](const ListLine& a, const ListLine& b) { return a.line < b.line; });
    return lines;
}

void log_left_out(RunReporter& reporter, const std::vector<ListLine>& left_out)
{
    if (left_out.empty()) {
        return;
    }
    const std::string head = "Linhas Descartadas Da Lista: " + std::to_string(left_out.size()) + ".";
    // The day's file keeps one entry per line left out, each short enough to be
    // kept whole; the window shows the first of them under the count.
    std::vector<std::string> entries { head };
    entries.reserve(left_out.size() + 1);
    std::string shown = head;
    for (std::size_t i = 0; i < left_out.size(); ++i) {
        entries.push_back(lineText(left_out[i]));
        // With 25 lines left out, the window gets the count, 20 lines and "... e mais 5", while
        // entries holds the count and all 25.
        if (i < kShownLeftOut) {
            shown += "\n" + entries.back();
        }
    }
    if (left_out.size() > kShownLeftOut) {
        shown += "\n... e mais " + std::to_string(left_out.size() - kShownLeftOut)
            + " (todas no log do dia, pasta Logs).";
    }
    log_report(reporter, shown, entries);
}

std::string carregados(int count, std::size_t left_out)
{
    std::string text = "Carregado " + std::to_string(count) + " Sinais.";
    if (left_out > 0) {
        text += " " + std::to_string(left_out) + (left_out == 1 ? " Linha Descartada." : " Linhas Descartadas.");
    }
    return text;
}

std::string refusal_line(const ListReading& reading)
{
    // Without a refusal the text is that of an empty list, so call this only for a reading that
    // gave no signals.
    if (!reading.refused) {
        return "Nenhum Sinal Na Lista.";
    }
    if (reading.refused->line == 0) {
        return "Lista: " + reading.refused->reason + ".";
    }
    return "Linha " + std::to_string(reading.refused->line) + " Da Lista: " + reading.refused->reason + ".";
}

std::string refusal_frame(const ListReading& reading)
{
    std::string text = "Layout da Lista Inválido.";
    if (reading.refused && reading.refused->line > 0) {
        text += " Linha " + std::to_string(reading.refused->line) + ".";
    }
    return text;
}

} // namespace robo
