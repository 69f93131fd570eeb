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

// A line of a list file that the reading left out or refused, and why: a
// short Portuguese text without a final period. Line 0 is the file as a whole.
struct ListLine
{
    int line = 0;
    std::string reason;
};

// A list as read, with what was left out. Every record knows its line.
struct ListReading
{
    std::vector<SignalRecordPtr> records;
    std::vector<ListLine> dropped; // lines left out, in file order
    // ";" list only: what makes it unusable (nothing of it is kept then).
    std::optional<ListLine> refused;
};

// The two readers below, with what each line left out and why. The ";"
// reading keeps the line that refuses the list; the "," one notes the line at
// which it stopped among the dropped ones. Without `reasons`, the "," reading
// only reads (the run's loop reads the list again on every change).
ListReading read_list_standard(std::string_view content, int dia);
ListReading read_list_mt4(std::string_view content, bool reasons = true);
ListReading load_list_standard(const std::filesystem::path& arq, int dia);
ListReading load_list_mt4(const std::filesystem::path& arq);

// Reads a ";" list (time-first, one-field, period-first and asset-first
// lines, mixed freely) and places every signal on the chosen day of the
// month. No value means the list is unusable: nothing of it is returned. A
// direction other than CALL or PUT (in any letter case) is such a fault.
std::optional<std::vector<SignalRecordPtr>> geralista(const std::filesystem::path& arq, int dia);

// Reads a "," list of epoch-stamped signals. It never refuses: a row that
// cannot be read ends the reading and the records made before it come back
// in file order without `number`, so a half-written last line is simply
// picked up on a later pass. A row whose direction is neither CALL nor PUT
// (in any letter case) is skipped, as is one of an expiration not allowed.
std::vector<SignalRecordPtr> geralista_mt4(const std::filesystem::path& arq);

// The same two readers on a list file's content already in memory.
std::optional<std::vector<SignalRecordPtr>> parse_standard_list(std::string_view content, int dia);
std::vector<SignalRecordPtr> parse_mt4_list(std::string_view content);

} // namespace robo
