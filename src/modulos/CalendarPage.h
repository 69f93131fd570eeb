#pragma once

#include "globais/Noticia.h"

#include <optional>
#include <string_view>
#include <vector>

namespace robo {

// The events of the calendar page's table "ecEventsTable", in row order.
// Rows without an event, time, currency or importance cell, or with a blank
// currency, are left out. No value when the page has no such table.
std::optional<std::vector<Noticia>> parse_calendar_page(std::string_view html);

} // namespace robo
