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
#include <functional>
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

// Where the first line that is not UTF-8 starts and its number. A line end
// never sits inside a multi-byte character, so lines can be checked one by one.
struct Undecoded
{
    std::size_t offset;
    int line;
};

std::optional<Undecoded> firstUndecodedLine(std::string_view content)
{
    int line = 1;
    for (std::size_t begin = 0; begin < content.size(); ++line) {
        const std::size_t end = std::min(content.find('\n', begin), content.size());
        if (!is_valid_utf8(content.substr(begin, end - begin))) {
            return Undecoded { begin, line };
        }
        begin = end + 1;
    }
    return std::nullopt;
}

// A field as the user wrote it, quoted in a reason; a long one is cut.
std::string asWritten(std::string_view field)
{
    constexpr std::size_t kShown = 40;
    return "'" + std::string(field.substr(0, kShown)) + (field.size() > kShown ? "...'" : "'");
}

std::string expirationNotAllowed(std::string_view field)
{
    return "expiração " + std::string(field) + " fora das permitidas (1, 2, 3, 4, 5, 15, 30 ou 60)";
}

std::string unknownDirection(std::string_view field)
{
    return "direção " + asWritten(field) + " desconhecida (use CALL ou PUT)";
}

std::string notAWholeNumber(std::string_view what, std::string_view field)
{
    return std::string(what) + " " + asWritten(field) + " não é um número inteiro";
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

constexpr const char* kFewFields = "faltam campos";

// Each rewrite hands back what is wrong with the line, or nothing.
using Wrong = std::optional<std::string>;

// HH:MM;ASSET;DIRECTION;EXPIRATION
Wrong rewriteTimeFirst(CsvRow& row, const std::string& chosenDay)
{
    if (row.size() < 4) {
        return kFewFields;
    }
    std::string time = std::move(row[0]);
    std::string direction = std::move(row[2]);
    std::string expiration = std::move(row[3]);
    row[0] = remove_carespeciais(row[1]);
    row[1] = chosenDay;
    row[2] = std::move(time);
    row[3] = to_upper(direction);
    row.push_back(std::move(expiration));
    return std::nullopt;
}

// "YYYY-MM-DD HH:MM:SS ASSET DIRECTION _ TM<minutes>" in a single field.
Wrong rewriteOneField(CsvRow& row)
{
    const std::vector<std::string> tokens = split(row[0], " ");
    if (tokens.size() < 6) {
        return "faltam partes (data hora ativo direção _ TMn)";
    }
    const auto date = parse_datetime(tokens[0], "%Y-%m-%d");
    if (!date) {
        return "data " + asWritten(tokens[0]) + " inválida";
    }
    const std::vector<std::string> clock = split(tokens[1], ":");
    if (clock.size() < 2) {
        return "horário " + asWritten(tokens[1]) + " inválido";
    }
    const year_month_day ymd { floor<days>(*date) };
    row[0] = tokens[2];
    row.push_back(dayText(static_cast<unsigned>(ymd.day())));
    row.push_back(clock[0] + ":" + clock[1]);
    row.push_back(to_upper(tokens[3]));
    row.push_back(replace_all(tokens[5], "TM", ""));
    return std::nullopt;
}

// PERIOD;ASSET;HH:MM;DIRECTION
Wrong rewritePeriodFirst(CsvRow& row, const std::string& chosenDay)
{
    if (row.size() < 4) {
        return kFewFields;
    }
    std::string period = std::move(row[0]);
    row[0] = std::move(row[1]);
    row[1] = chosenDay;
    row[3] = to_upper(row[3]);
    row.push_back(replace_all(to_upper(period), "M", ""));
    return std::nullopt;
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
Wrong normalise(CsvRow& row, const std::string& chosenDay, const std::string& currentYear)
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
    return std::nullopt;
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
    ListReading reading = load_list_standard(arq, dia);
    return reading.refused ? std::nullopt : std::optional { std::move(reading.records) };
}

std::optional<std::vector<SignalRecordPtr>> parse_standard_list(std::string_view content, int dia)
{
    ListReading reading = read_list_standard(content, dia);
    return reading.refused ? std::nullopt : std::optional { std::move(reading.records) };
}

ListReading load_list_standard(const std::filesystem::path& arq, int dia)
{
    const auto content = read_file(arq);
    if (!content) {
        return ListReading { {}, {}, ListLine { 0, "arquivo não encontrado ou ilegível" } };
    }
    return read_list_standard(*content, dia);
}

ListReading read_list_standard(std::string_view text, int dia)
{
    ListReading reading;
    const std::string_view content = withoutByteOrderMark(text);
    if (const auto undecoded = firstUndecodedLine(content)) {
        reading.refused = ListLine { undecoded->line, "texto fora de UTF-8" };
        return reading;
    }
    const LocalDateTime now = local_now();
    const year_month_day today { floor<days>(now) };
    const std::string currentYear = std::to_string(static_cast<int>(today.year()));
    const std::string chosenDay = dayText(dia);
    const auto date = signalDate(today, dia);

    std::vector<int> lines;
    std::vector<CsvRow> rows = read_csv_rows(content, ';', &lines);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        CsvRow& row = rows[i];
        const int line = lines[i];
        // One bad line makes the whole list unusable: nothing of it is kept.
        const auto refuse = [&](std::string reason) {
            return ListReading { {}, {}, ListLine { line, std::move(reason) } };
        };
        if (row.empty()) {
            continue;
        }
        if (Wrong wrong = normalise(row, chosenDay, currentYear)) {
            return refuse(std::move(*wrong));
        }
        if (isHeaderOrBlank(row[0])) {
            continue;
        }
        if (row.size() < 5) {
            return refuse(kFewFields);
        }
        const auto expiration = to_whole_number(row[4]);
        if (!expiration) {
            return refuse(notAWholeNumber("expiração", row[4]));
        }
        if (!is_allowed_expiration(*expiration)) {
            reading.dropped.push_back(ListLine { line, expirationNotAllowed(row[4]) });
            continue;
        }
        const auto time = clock_time(row[2]);
        if (!time) {
            return refuse("horário " + asWritten(row[2]) + " inválido");
        }
        if (!date) {
            return refuse("o dia " + std::to_string(dia) + " não existe no mês do sinal");
        }
        if (!isDirection(row[3])) {
            return refuse(unknownDirection(row[3]));
        }
        const LocalDateTime when = LocalDateTime { local_days { *date }.time_since_epoch() } + *time;
        reading.records.push_back(makeRecord(when, std::nullopt, row[0], std::move(row[1]), std::move(row[2]),
            std::move(row[3]), static_cast<int>(*expiration)));
        reading.records.back()->linha = line;
    }
    sortAndNumber(reading.records);
    return reading;
}

std::vector<SignalRecordPtr> geralista_mt4(const std::filesystem::path& arq)
{
    const auto content = read_file(arq);
    return content ? parse_mt4_list(*content) : std::vector<SignalRecordPtr> {};
}

std::vector<SignalRecordPtr> parse_mt4_list(std::string_view content)
{
    return read_list_mt4(content, false).records;
}

ListReading load_list_mt4(const std::filesystem::path& arq)
{
    const auto content = read_file(arq);
    return content ? read_list_mt4(*content) : ListReading {};
}

ListReading read_list_mt4(std::string_view text, bool reasons)
{
    ListReading reading;
    std::string_view content = withoutByteOrderMark(text);
    // Text that does not decode ends the reading at the line that holds it.
    const auto undecoded = firstUndecodedLine(content);
    if (undecoded) {
        content = content.substr(0, undecoded->offset);
    }
    const auto drop = [&](int line, const std::function<std::string()>& reason) {
        if (reasons) {
            reading.dropped.push_back(ListLine { line, reason() });
        }
    };
    // A row that cannot be read may be one still being written: the reading
    // stops there, and a later pass reads it whole.
    const auto stop = [&](int line, const std::function<std::string()>& reason) {
        drop(line, [&] { return reason() + "; a leitura parou nesta linha"; });
        return std::move(reading);
    };

    std::vector<int> lines;
    const std::vector<CsvRow> rows = read_csv_rows(content, ',', &lines);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const CsvRow& row = rows[i];
        const int line = lines[i];
        if (row.empty() || row[0].empty() || row[0] == "tempo" || row[0] == "ativo") {
            continue;
        }
        if (row.size() < 4) {
            return stop(line, [] { return std::string(kFewFields); });
        }
        const auto expiration = to_whole_number(row[3]);
        if (!expiration) {
            return stop(line, [&] { return notAWholeNumber("expiração", row[3]); });
        }
        if (!is_allowed_expiration(*expiration)) {
            drop(line, [&] { return expirationNotAllowed(row[3]); });
            continue;
        }
        const auto epoch = to_whole_number(row[0]);
        if (!epoch || *epoch < kFirstEpoch || *epoch > kLastEpoch) {
            return stop(line, [&] { return "horário " + asWritten(row[0]) + " não é um instante em segundos"; });
        }
        if (!isDirection(row[2])) {
            drop(line, [&] { return unknownDirection(row[2]); });
            continue;
        }
        const LocalDateTime when = local_from_epoch(static_cast<double>(*epoch));
        reading.records.push_back(
            makeRecord(when, format_datetime(floor_to_minute(when)), row[1], format_datetime(when, "%d"),
                format_datetime(when, "%H:%M:%S"), to_upper(row[2]), static_cast<int>(*expiration)));
        reading.records.back()->linha = line;
    }
    if (undecoded) {
        return stop(undecoded->line, [] { return std::string("texto fora de UTF-8"); });
    }
    sortAndNumber(reading.records);
    return reading;
}

} // namespace robo
