#pragma once

#include "brokerapi/Json.h"

#include <cstddef>
#include <string_view>

namespace robo::brokerapi {

// The deepest nesting of lists and maps the client takes from the broker. Its
// real frames nest less than ten levels; a deeper text is refused before it is
// parsed, so no copy, walk or text form of a value ever recurses further.
inline constexpr std::size_t kJsonDepthLimit = 32;

// True when `text` opens more than `limit` lists or maps inside one another,
// read as JSON text: brackets inside strings (escapes included) do not count.
bool nested_deeper_than(std::string_view text, std::size_t limit = kJsonDepthLimit);

// What a look at a frame's text, short of parsing it, tells of its top-level
// "name" member (the first one, when the text repeats it).
struct PeekedName
{
    enum class Look {
        Named, // `name` is its value, a string without escapes
        Nameless, // not an object with a string "name": nothing routes it
        Unsure, // escapes, or a form the look does not follow: only a parse tells
    } look;
    std::string_view name; // a view into the text, for Named
};
// Reads no further than that member, so a frame whose name comes first costs
// the same whatever its size.
PeekedName peek_frame_name(std::string_view text);

// About the bytes a value takes in memory: its nodes, its strings and the
// containers' own entries. Walks the whole value (recursing as deep as it
// nests, which a parsed frame bounds).
std::size_t json_bytes(const Json& value);

// The parse of `text`, or a discarded value when it is not JSON or nests
// deeper than kJsonDepthLimit.
Json parse_bounded(std::string_view text);

} // namespace robo::brokerapi
