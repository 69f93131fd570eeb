#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace robo {

using CsvRow = std::vector<std::string>;

// Splits already decoded text into rows the way the signal lists are read:
// LF, CR LF and a lone CR end a row; a field may be enclosed in double quotes
// (a doubled quote inside stands for one, line ends inside stay in the field);
// fields are never trimmed. An empty line gives a row with no fields. With
// `first_lines`, it receives the 1-based line on which each row starts.
std::vector<CsvRow> read_csv_rows(std::string_view text, char separator, std::vector<int>* first_lines = nullptr);

} // namespace robo
