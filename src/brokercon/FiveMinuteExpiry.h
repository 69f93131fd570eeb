#pragma once

#include <string_view>

namespace robo {

// Minutes handed to the broker for a binary order of a 5-minute signal, so
// that the option ends on the next 5-minute mark of the broker clock (one
// candle further when the current minute is already half gone).
// `broker_time` is "%H:%M:%S"; throws std::invalid_argument for another form.
int five_minute_duration(std::string_view broker_time);

} // namespace robo
