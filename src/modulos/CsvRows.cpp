/*
 * Splits text into rows with a state machine that looks at one character at a time. Characters
 * gather in a field, finished fields in a row and finished rows in the result, while a line
 * counter runs alongside to tell where each row began.
 */
#include "modulos/CsvRows.h"

namespace robo {

namespace {

// StartField follows a separator, so "a;" at the end of the text still yields a second, empty
// field. QuoteInQuoted means a quote was just seen inside quotes and the next character decides
// its meaning.
enum class State { StartRecord, StartField, InField, InQuoted, QuoteInQuoted };

bool isLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

} // namespace

std::vector<CsvRow> read_csv_rows(std::string_view text, char separator, std::vector<int>* first_lines)
{
    std::vector<CsvRow> rows;
    CsvRow row;
    std::string field;
    State state = State::StartRecord;
    int line = 1;
    int rowLine = 1;

    const auto endField = [&] {
        row.push_back(std::move(field));
        field.clear();
    };
    const auto endRecord = [&] {
        rows.push_back(std::move(row));
        row.clear();
        if (first_lines != nullptr) {
            first_lines->push_back(rowLine);
        }
        rowLine = line + 1;
    };

    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A CR LF pair is one line end, both inside and outside quotes.
        const bool crlf = c == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
        const auto unquoted = [&] {
            if (c == separator) {
                endField();
                state = State::StartField;
            } else if (isLineEnd(c)) {
                endField();
                endRecord();
                ++line;
                // Steps over the LF of a pair, which would otherwise count as another, empty row.
                i += crlf ? 1 : 0;
                state = State::StartRecord;
            } else {
                field += c;
                state = State::InField;
            }
        };
        switch (state) {
        case State::StartRecord:
            if (isLineEnd(c)) {
                endRecord();
                ++line;
                i += crlf ? 1 : 0;
                break;
            }
            [[fallthrough]];
        case State::StartField:
            if (c == '"') {
                state = State::InQuoted;
            } else {
                unquoted();
            }
            break;
        case State::InField:
            unquoted();
            break;
        case State::QuoteInQuoted:
            // A doubled quote stands for one: "a""b" gives a"b. Anything else ends the quoted
            // part, and later characters join the same field, so "a"b gives ab.
            if (c == '"') {
                field += '"';
                state = State::InQuoted;
            } else {
                unquoted();
            }
            break;
        case State::InQuoted:
            if (c == '"') {
                state = State::QuoteInQuoted;
            } else if (crlf) {
                field += '\n';
                ++i;
                ++line;
            } else {
                line += isLineEnd(c) ? 1 : 0;
                field += c == '\r' ? '\n' : c;
            }
            break;
        }
    }
    // Closes a last row that has no line end, including one whose quote was never closed. Text
    // that ends with a line end gets no extra row.
    if (state != State::StartRecord) {
        endField();
        endRecord();
    }
    return rows;
}

} // namespace robo
