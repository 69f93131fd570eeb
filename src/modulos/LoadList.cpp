#include "modulos/LoadList.h"

#include "modulos/CsvRows.h"
#include "modulos/ReplaceAll.h"
#include "modulos/WholeNumber.h"
#include "util/DateTime.h"
#include "util/ReadFile.h"
#include "util/Text.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <tuple>

namespace robo {

namespace {

using namespace std::chrono;

constexpr std::array<std::string_view, 11> kRemovedCharacters { "!", "@", "#", "$", "%", "\u00A8", "&", "\u00EF",
    "\u00BB", "\u00BF", "/" };

// The earliest and latest instants whose local date still has a four-digit
// year, with a day to spare for any time zone.
constexpr long long kFirstEpoch = -62135596800LL + 86400;
constexpr long long kLastEpoch = 253402300799LL - 86400;

// Windows editors often save a list with a UTF-8 byte-order mark; it is no
// part of the first field. A mark anywhere else is content and stays.
std::string_view withoutByteOrderMark(std::string_view content)
{
    constexpr std::string_view kMark = "\xEF\xBB\xBF";
    return content.starts_with(kMark) ? content.substr(kMark.size()) : content;
}

std::size_t codePointCount(std::string_view utf8)
{
    return static_cast<std::size_t>(
        std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The day with a leading zero below 10 ("05", "15").
std::string dayText(long long day)
{
    std::string text = day < 10 ? "0" : "";
    return text.append(std::to_string(day));
}

SignalRecordPtr makeRecord(LocalDateTime when, std::optional<std::string> key, std::string_view par, std::string dia,
    std::string hora, std::string direcao, int timeframe)
{
    auto record = std::make_shared<SignalRecord>();
    record->datetime = format_datetime(when);
    record->datetime_atual = record->datetime;
    record->datetime_key = std::move(key);
    record->par = remove_carespeciais(par);
    record->dia = std::move(dia);
    record->hora = std::move(hora);
    record->direcao = std::move(direcao);
    record->timeframe = timeframe;
    record->expiracao = format_datetime(when + minutes { timeframe });
    return record;
}

// The broker knows only these two; any other text would be sent as an order
// and refused over and over until the order window closes.
bool isDirection(std::string_view direction)
{
    return iequals(direction, "CALL") || iequals(direction, "PUT");
}

void sortAndNumber(std::vector<SignalRecordPtr>& records)
{
    std::stable_sort(records.begin(), records.end(), [](const SignalRecordPtr& a, const SignalRecordPtr& b) {
        return std::tie(a->dia, a->hora) < std::tie(b->dia, b->hora);
    });
    for (std::size_t i = 0; i < records.size(); ++i) {
        records[i]->number = static_cast<int>(i);
    }
}

// --- standard layout -------------------------------------------------------

bool isHeaderOrBlank(const std::string& asset)
{
    return asset.empty() || asset == "Moeda" || asset == "Ativo";
}

// HH:MM;ASSET;DIRECTION;EXPIRATION
bool rewriteTimeFirst(CsvRow& row, const std::string& chosenDay)
{
    if (row.size() < 4) {
        return false;
    }
    std::string time = std::move(row[0]);
    std::string direction = std::move(row[2]);
    std::string expiration = std::move(row[3]);
    row[0] = remove_carespeciais(row[1]);
    row[1] = chosenDay;
    row[2] = std::move(time);
    row[3] = to_upper(direction);
    row.push_back(std::move(expiration));
    return true;
}

// "YYYY-MM-DD HH:MM:SS ASSET DIRECTION _ TM<minutes>" in a single field.
bool rewriteOneField(CsvRow& row)
{
    const std::vector<std::string> tokens = split(row[0], " ");
    if (tokens.size() < 6) {
        return false;
    }
    const auto date = parse_datetime(tokens[0], "%Y-%m-%d");
    const std::vector<std::string> clock = split(tokens[1], ":");
    if (!date || clock.size() < 2) {
        return false;
    }
    const year_month_day ymd { floor<days>(*date) };
    row[0] = tokens[2];
    row.push_back(dayText(static_cast<unsigned>(ymd.day())));
    row.push_back(clock[0] + ":" + clock[1]);
    row.push_back(to_upper(tokens[3]));
    row.push_back(replace_all(tokens[5], "TM", ""));
    return true;
}

// PERIOD;ASSET;HH:MM;DIRECTION
bool rewritePeriodFirst(CsvRow& row, const std::string& chosenDay)
{
    if (row.size() < 4) {
        return false;
    }
    std::string period = std::move(row[0]);
    row[0] = std::move(row[1]);
    row[1] = chosenDay;
    row[3] = to_upper(row[3]);
    row.push_back(replace_all(to_upper(period), "M", ""));
    return true;
}

// A short first field is a period ("M5", "m15") unless the line carries a
// day in its second field: then it is an asset-first line with a short asset
// name such as JPM or GE.
bool looksPeriodFirst(const CsvRow& row)
{
    const std::size_t length = codePointCount(row[0]);
    if (length != 2 && length != 3) {
        return false;
    }
    return row.size() < 2 || !to_whole_number(row[1]);
}

// Brings every line form to ASSET;DAY;TIME;DIRECTION;EXPIRATION.
bool normalise(CsvRow& row, const std::string& chosenDay, const std::string& currentYear)
{
    if (split(row[0], ":").size() == 2) {
        return rewriteTimeFirst(row, chosenDay);
    }
    if (row[0].find(currentYear) != std::string::npos) {
        return rewriteOneField(row);
    }
    if (looksPeriodFirst(row)) {
        return rewritePeriodFirst(row, chosenDay);
    }
    return true;
}

// The chosen day in the current month, or in the next one once that day of
// this month is over. Empty when the day does not exist in that month.
std::optional<year_month_day> signalDate(const year_month_day& today, int dia)
{
    year_month month = today.year() / today.month();
    if (dia < static_cast<int>(static_cast<unsigned>(today.day()))) {
        month += months { 1 };
    }
    if (dia < 1 || dia > 31) {
        return std::nullopt;
    }
    const year_month_day date = month / day { static_cast<unsigned>(dia) };
    return date.ok() ? std::optional { date } : std::nullopt;
}

} // namespace

bool is_allowed_expiration(long long minutes)
{
    constexpr std::array<long long, 8> kAllowed { 1, 2, 3, 4, 5, 15, 30, 60 };
    return std::find(kAllowed.begin(), kAllowed.end(), minutes) != kAllowed.end();
}

std::string remove_carespeciais(std::string_view old)
{
    std::string text(old);
    for (const std::string_view removed : kRemovedCharacters) {
        text = replace_all(text, removed, "");
    }
    return text;
}

std::optional<std::vector<SignalRecordPtr>> geralista(const std::filesystem::path& arq, int dia)
{
    const auto content = read_file(arq);
    if (!content) {
        return std::nullopt;
    }
    return parse_standard_list(*content, dia);
}

std::optional<std::vector<SignalRecordPtr>> parse_standard_list(std::string_view text, int dia)
{
    const std::string_view content = withoutByteOrderMark(text);
    if (!is_valid_utf8(content)) {
        return std::nullopt;
    }
    const LocalDateTime now = local_now();
    const year_month_day today { floor<days>(now) };
    const std::string currentYear = std::to_string(static_cast<int>(today.year()));
    const std::string chosenDay = dayText(dia);
    const auto date = signalDate(today, dia);

    std::vector<SignalRecordPtr> records;
    for (CsvRow& row : read_csv_rows(content, ';')) {
        if (row.empty()) {
            continue;
        }
        if (!normalise(row, chosenDay, currentYear)) {
            return std::nullopt;
        }
        if (isHeaderOrBlank(row[0])) {
            continue;
        }
        if (row.size() < 5) {
            return std::nullopt;
        }
        const auto expiration = to_whole_number(row[4]);
        if (!expiration) {
            return std::nullopt;
        }
        if (!is_allowed_expiration(*expiration)) {
            continue;
        }
        const auto time = clock_time(row[2]);
        if (!time || !date || !isDirection(row[3])) {
            return std::nullopt;
        }
        const LocalDateTime when = LocalDateTime { local_days { *date }.time_since_epoch() } + *time;
        records.push_back(makeRecord(when, std::nullopt, row[0], std::move(row[1]), std::move(row[2]),
            std::move(row[3]), static_cast<int>(*expiration)));
    }
    sortAndNumber(records);
    return records;
}

std::vector<SignalRecordPtr> geralista_mt4(const std::filesystem::path& arq)
{
    const auto content = read_file(arq);
    return content ? parse_mt4_list(*content) : std::vector<SignalRecordPtr> {};
}

std::vector<SignalRecordPtr> parse_mt4_list(std::string_view text)
{
    std::vector<SignalRecordPtr> records;
    std::string content(withoutByteOrderMark(text));
    // Text that does not decode ends the reading at the line that holds it.
    // A line end never sits inside a multi-byte character, so lines can be
    // checked one by one.
    bool complete = true;
    for (std::size_t begin = 0; begin < content.size();) {
        const std::size_t end = std::min(content.find('\n', begin), content.size());
        if (!is_valid_utf8(std::string_view(content).substr(begin, end - begin))) {
            content.resize(begin);
            complete = false;
            break;
        }
        begin = end + 1;
    }

    for (const CsvRow& row : read_csv_rows(content, ',')) {
        if (row.empty() || row[0].empty() || row[0] == "tempo" || row[0] == "ativo") {
            continue;
        }
        if (row.size() < 4) {
            return records;
        }
        const auto expiration = to_whole_number(row[3]);
        if (!expiration) {
            return records;
        }
        if (!is_allowed_expiration(*expiration)) {
            continue;
        }
        const auto epoch = to_whole_number(row[0]);
        if (!epoch || *epoch < kFirstEpoch || *epoch > kLastEpoch || !isDirection(row[2])) {
            return records;
        }
        const LocalDateTime when = local_from_epoch(static_cast<double>(*epoch));
        records.push_back(makeRecord(when, format_datetime(floor_to_minute(when)), row[1], format_datetime(when, "%d"),
            format_datetime(when, "%H:%M:%S"), to_upper(row[2]), static_cast<int>(*expiration)));
    }
    if (complete) {
        sortAndNumber(records);
    }
    return records;
}

} // namespace robo
