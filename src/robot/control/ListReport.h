#pragma once

#include "globais/SignalRecord.h"
#include "modulos/LoadList.h"
#include "robot/RunReporter.h"

#include <string>
#include <vector>

namespace robo {

// What a list load left out, in line order: the lines the reading dropped and
// the signals the filing did not take (another signal of the same minute).
std::vector<ListLine> lines_left_out(const ListReading& reading, const std::vector<SignalRecordPtr>& not_filed);

// Logs the lines left out, each with its number and reason, in one entry: the
// day's log file gets them all, the window the first kShownLeftOut and how
// many more there are, so a long list loads as fast as a clean one.
inline constexpr std::size_t kShownLeftOut = 20;
void log_left_out(RunReporter& reporter, const std::vector<ListLine>& left_out);

// "Carregado {} Sinais.", and beside it how many lines were left out.
std::string carregados(int count, std::size_t left_out);

// What refuses the list, for the log ("Linha 3 Da Lista: ..."), and the
// login frame's short form ("Layout da Lista Inválido. Linha 3.").
std::string refusal_line(const ListReading& reading);
std::string refusal_frame(const ListReading& reading);

} // namespace robo
