/*
 * Converts between INI text and an ordered map of sections and options. Parsing refuses a
 * byte-order mark and invalid UTF-8, splits the text into lines, and walks them while tracking the
 * open section and option. Value lines are gathered as separate parts and joined once the whole
 * text has been accepted, so a refusal never returns a partial document. Writing puts options at
 * column zero and indents the later lines of a value, which is what makes the parser read them as
 * continuations.
 */
#include "config_models/IniDocument.h"

#include "util/Text.h"

#include <vector>

namespace robo {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\f' || c == '\v';
}

std::size_t indentOf(std::string_view line)
{
    std::size_t n = 0;
    while (n < line.size() && isBlank(line[n])) {
        ++n;
    }
    return n;
}

// Splits on CRLF, LF and a lone CR alike, as a text-mode reader would.
std::vector<std::string_view> splitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || text[i] == '\r') {
            lines.push_back(text.substr(start, i - start));
            // CRLF is consumed as one break: for "a\r\nb" the loop stores "a" at index 1, skips to
            // index 2 and starts the next line at 3. Without the skip, an extra empty line would
            // appear between the two.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            start = i + 1;
        }
    }
    // A last line without a line break still counts, while a text that ends in a break adds no
    // empty line after it.
    if (start < text.size()) {
        lines.push_back(text.substr(start));
    }
    return lines;
}

std::string rtrim(std::string text)
{
    while (!text.empty() && (isBlank(text.back()) || text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

std::string lineError(std::size_t number, std::string_view what, std::string_view line)
{
    return std::string(what) + " at line " + std::to_string(number) + ": '" + std::string(line) + "'";
}

IniParseResult refuse(std::string error)
{
    return IniParseResult { std::nullopt, std::move(error) };
}

} // namespace

IniParseResult parse_ini(std::string_view text)
{
    // The mark is itself valid UTF-8, so the check below would let it through and it would stick
    // to the first header.
    if (text.starts_with("\xEF\xBB\xBF")) {
        return refuse("text starts with a byte-order mark");
    }
    if (!is_valid_utf8(text)) {
        return refuse("text is not valid UTF-8");
    }

    // Values are gathered line by line and joined at the end, so that empty
    // lines inside a continued value survive but trailing ones do not.
    OrderedMap<OrderedMap<std::vector<std::string>>> raw;
    // Both pointers refer into vectors held by raw, which may move their entries on insertion.
    // Each is therefore set again right after an insertion into its map, and option is cleared
    // when a section is added.
    OrderedMap<std::vector<std::string>>* section = nullptr;
    std::vector<std::string>* option = nullptr;
    std::size_t optionIndent = 0;

    const auto lines = splitLines(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const std::string content = trim(line);
        // Tested before indentation, so a comment inside a continued value is dropped without
        // ending that value.
        if (content.starts_with('#') || content.starts_with(';')) {
            continue;
        }
        if (content.empty()) {
            if (option != nullptr) {
                option->emplace_back();
            }
            continue;
        }
        const std::size_t indent = indentOf(line);
        // Continuation is decided before the line's form is looked at: below an option at indent
        // 0, a line "\tb = 2" or "\t[x]" is value text, not a new option or section.
        if (option != nullptr && indent > optionIndent) {
            option->push_back(content);
            continue;
        }
        optionIndent = indent;
        // "[]" is too short to be a header and, having no separator, is refused further down.
        // Headers are tested before separators, so "[a=b]" names a section.
        if (content.size() > 2 && content.front() == '[' && content.back() == ']') {
            const std::string name = content.substr(1, content.size() - 2);
            if (raw.contains(name)) {
                return refuse(lineError(i + 1, "section '" + name + "' given twice", line));
            }
            section = &raw[name];
            option = nullptr;
            continue;
        }
        if (section == nullptr) {
            return refuse(lineError(i + 1, "line before the first section header", line));
        }
        // The first separator of either kind splits the line: "a:b=c" gives the option "a" with
        // the value "b=c". A line without one gets an empty name and is refused just like "= 5".
        const auto sep = content.find_first_of("=:");
        const std::string name = sep == std::string::npos ? std::string {} : to_lower(trim(content.substr(0, sep)));
        if (name.empty()) {
            return refuse(lineError(i + 1, "line is neither header, option nor comment", line));
        }
        // The name is already lower case here, so "Valor" and "valor" in one section count as the
        // same option.
        if (section->contains(name)) {
            return refuse(lineError(i + 1, "option '" + name + "' given twice", line));
        }
        option = &(*section)[name];
        // The option's own line is always part 0, even when empty, so a value that begins on the
        // next line keeps its leading line break.
        option->push_back(trim(std::string_view(content).substr(sep + 1)));
    }

    IniDocument document;
    for (const auto& [sectionName, options] : raw) {
        auto& target = document[sectionName];
        for (const auto& [name, parts] : options) {
            std::string value;
            // The parts "a", "", "b", "" join to "a\n\nb\n", and rtrim then leaves "a\n\nb": the
            // inner empty line stays and the trailing one goes.
            for (std::size_t p = 0; p < parts.size(); ++p) {
                value += (p == 0 ? "" : "\n") + parts[p];
            }
            target[name] = rtrim(std::move(value));
        }
    }
    return IniParseResult { std::move(document), {} };
}

std::string write_ini(const IniDocument& document, std::string_view lineEnd)
{
    std::string continuation(lineEnd);
    continuation += '\t';

    std::string out;
    for (const auto& [sectionName, options] : document) {
        out += '[' + sectionName + ']';
        out += lineEnd;
        for (const auto& [name, value] : options) {
            out += name + " = ";
            for (std::size_t i = 0; i < value.size(); ++i) {
                if (value[i] == '\r' || value[i] == '\n') {
                    // CRLF inside a value is one break; treating its two characters separately
                    // would write an additional continuation line.
                    if (value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n') {
                        ++i;
                    }
                    out += continuation;
                } else {
                    out += value[i];
                }
            }
            out += lineEnd;
        }
        out += lineEnd;
    }
    return out;
}

} // namespace robo
