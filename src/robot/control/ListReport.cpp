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
    std::stable_sort(lines.begin(), lines.end(), [](const ListLine& a, const ListLine& b) { return a.line < b.line; });
    return lines;
}

void log_left_out(RunReporter& reporter, const std::vector<ListLine>& left_out)
{
    if (left_out.empty()) {
        return;
    }
    const std::string head = "Linhas Descartadas Da Lista: " + std::to_string(left_out.size()) + ".";
    std::string all = head;
    std::string shown = head;
    for (std::size_t i = 0; i < left_out.size(); ++i) {
        const std::string text = "\n" + lineText(left_out[i]);
        all += text;
        if (i < kShownLeftOut) {
            shown += text;
        }
    }
    if (left_out.size() <= kShownLeftOut) {
        log(reporter, all);
        return;
    }
    shown += "\n... e mais " + std::to_string(left_out.size() - kShownLeftOut) + " (todas no log do dia, pasta Logs).";
    try {
        reporter.log(shown);
    } catch (...) {
        // The reporter promises not to throw; the file still gets every line.
    }
    log_file_only(all);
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
