/*
 * Case folding, trimming and letter tests decode UTF-8 to a QString, let Qt apply its Unicode
 * rules and encode the result back. Validation uses the same codec but looks at the decoder's
 * state instead of its output. Splitting works on bytes and decodes nothing.
 */
#include "util/Text.h"

#include <QString>
#include <QTextCodec>

namespace robo {

namespace {

// QString::fromUtf8 swallows a leading byte-order mark; a text that starts
// with one must keep it, or "\uFEFF08" would pass for the number 08.
QString fromUtf8(std::string_view text)
{
    static QTextCodec* const utf8 = QTextCodec::codecForName("UTF-8");
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    return utf8->toUnicode(text.data(), static_cast<int>(text.size()), &state);
}

std::string toUtf8(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace

std::string to_lower(std::string_view utf8)
{
    return toUtf8(fromUtf8(utf8).toLower());
}

std::string to_upper(std::string_view utf8)
{
    return toUtf8(fromUtf8(utf8).toUpper());
}

bool is_alpha(std::string_view utf8)
{
    const QString text = fromUtf8(utf8);
    if (text.isEmpty()) {
        return false;
    }
    // UCS-4 joins surrogate pairs, so a letter outside the basic plane is tested as one character
    // instead of two halves that are not letters.
    const auto ucs4 = text.toUcs4();
    for (const uint c : ucs4) {
        if (!QChar::isLetter(c)) {
            return false;
        }
    }
    return true;
}

std::string trim(std::string_view utf8)
{
    return toUtf8(fromUtf8(utf8).trimmed());
}

bool is_valid_utf8(std::string_view bytes)
{
    QTextCodec* codec = QTextCodec::codecForName("UTF-8");
    QTextCodec::ConverterState state;
    codec->toUnicode(bytes.data(), static_cast<int>(bytes.size()), &state);
    // A sequence cut off at the end counts as remaining, not invalid: a lone "\xC3" is refused by
    // the second test.
    return state.invalidChars == 0 && state.remainingChars == 0;
}

// "a,,b" on "," gives "a", "" and "b"; an empty text gives one empty field. An empty separator
// would match everywhere without advancing, so it returns the text whole.
std::vector<std::string> split(std::string_view text, std::string_view sep)
{
    std::vector<std::string> parts;
    if (sep.empty()) {
        parts.emplace_back(text);
        return parts;
    }
    std::size_t start = 0;
    while (true) {
        const auto pos = text.find(sep, start);
        if (pos == std::string_view::npos) {
            parts.emplace_back(text.substr(start));
            return parts;
        }
        parts.emplace_back(text.substr(start, pos - start));
        start = pos + sep.size();
    }
}

bool iequals(std::string_view a, std::string_view b)
{
    return to_lower(a) == to_lower(b);
}

} // namespace robo
