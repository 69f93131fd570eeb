#pragma once

#include "util/Text.h"

#include <cstdint>
#include <string>
#include <string_view>

// Header-only, so that the robot state can build news records without
// linking this library.
namespace robo {

namespace pytext_detail {

inline constexpr std::string_view kBom = "\xEF\xBB\xBF";

inline bool isWhiteSpace(std::uint32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680
        || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F
        || c == 0x3000;
}

// Length in bytes of the UTF-8 sequence that starts with `lead`.
inline std::size_t sequenceLength(unsigned char lead)
{
    if (lead < 0x80) {
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) {
        return 2;
    }
    if ((lead & 0xF0) == 0xE0) {
        return 3;
    }
    return (lead & 0xF8) == 0xF0 ? 4 : 1;
}

inline std::uint32_t decodeAt(std::string_view text, std::size_t pos, std::size_t length)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
    switch (length) {
    case 2: return ((byte(0) & 0x1Fu) << 6) | (byte(1) & 0x3Fu);
    case 3: return ((byte(0) & 0x0Fu) << 12) | ((byte(1) & 0x3Fu) << 6) | (byte(2) & 0x3Fu);
    case 4: return ((byte(0) & 0x07u) << 18) | ((byte(1) & 0x3Fu) << 12) | ((byte(2) & 0x3Fu) << 6) | (byte(3) & 0x3Fu);
    default: return byte(0);
    }
}

} // namespace pytext_detail

// Every occurrence of `what` replaced by `with`, left to right.
inline std::string replace_all(std::string_view text, std::string_view what, std::string_view with)
{
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    for (std::size_t pos = text.find(what); pos != std::string_view::npos; pos = text.find(what, from)) {
        out.append(text.substr(from, pos - from)).append(with);
        from = pos + what.size();
    }
    return out.append(text.substr(from));
}

// Upper case of a UTF-8 text that keeps a leading U+FEFF: a byte-order mark
// that a list file carries into its first field must stay part of the text.
inline std::string upper_keeping_bom(std::string_view utf8)
{
    if (utf8.starts_with(pytext_detail::kBom)) {
        return std::string(pytext_detail::kBom) + to_upper(utf8.substr(pytext_detail::kBom.size()));
    }
    return to_upper(utf8);
}

// Strips leading and trailing white space as the list and page texts count
// it: ASCII blanks and controls, U+0085, the no-break space and the other
// Unicode space separators, U+2028 and U+2029; never U+FEFF.
inline std::string strip_white_space(std::string_view utf8)
{
    std::size_t begin = 0;
    std::size_t end = 0;
    bool seenText = false;
    for (std::size_t pos = 0; pos < utf8.size();) {
        std::size_t length = pytext_detail::sequenceLength(static_cast<unsigned char>(utf8[pos]));
        length = pos + length <= utf8.size() ? length : 1;
        if (!pytext_detail::isWhiteSpace(pytext_detail::decodeAt(utf8, pos, length))) {
            if (!seenText) {
                begin = pos;
                seenText = true;
            }
            end = pos + length;
        }
        pos += length;
    }
    return seenText ? std::string(utf8.substr(begin, end - begin)) : std::string();
}

} // namespace robo
