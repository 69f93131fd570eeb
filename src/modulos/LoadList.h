#pragma once

#include "globais/SignalRecord.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace robo {

// Expirations, in minutes, that a signal may have; other whole numbers are skipped.
bool is_allowed_expiration(long long minutes);

// The asset name without the characters "!@#$%¨&ï»¿/"; nothing else changes.
std::string remove_carespeciais(std::string_view old);

// Reads a ";" list (time-first, one-field, period-first and asset-first
// lines, mixed freely) and places every signal on the chosen day of the
// month. No value means the list is unusable: nothing of it is returned. A
// direction other than CALL or PUT (in any letter case) is such a fault.
std::optional<std::vector<SignalRecordPtr>> geralista(const std::filesystem::path& arq, int dia);

// Reads a "," list of epoch-stamped signals. It never refuses: a row that
// cannot be read ends the reading and the records made before it come back
// in file order without `number`, so a half-written last line is simply
// picked up on a later pass. A direction other than CALL or PUT (in any
// letter case) is a row that cannot be read.
std::vector<SignalRecordPtr> geralista_mt4(const std::filesystem::path& arq);

// The same two readers on a list file's content already in memory.
std::optional<std::vector<SignalRecordPtr>> parse_standard_list(std::string_view content, int dia);
std::vector<SignalRecordPtr> parse_mt4_list(std::string_view content);

} // namespace robo
