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

// The parse of `text`, or a discarded value when it is not JSON or nests
// deeper than kJsonDepthLimit.
Json parse_bounded(std::string_view text);

} // namespace robo::brokerapi
