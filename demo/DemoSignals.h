#pragma once

#include "util/DateTime.h"

#include <chrono>
#include <string>
#include <vector>

namespace robo::demo {

// One signal of the demo list.
struct DemoSignal
{
    LocalDateTime when; // the signal's minute
    std::string par;
    std::string direcao; // "CALL" or "PUT"
    int expiracao = 1; // minutes
};

// `count` one-minute signals, one per minute, on assets the simulated broker
// trades, the first in the earliest minute that a run started `at_screen`
// after `now` still trades: the run cancels every minute that begins within
// 60 seconds of its start, and logging in and reading the list take a few
// seconds more. `at_screen` is the time a person is given to type the
// password and press Iniciar; a driver that presses at once needs none.
std::vector<DemoSignal> demo_signals(LocalDateTime now, int count, std::chrono::seconds at_screen = {});

// What a person at the screen is given between the demo's prompt and the
// last moment to press Iniciar.
inline constexpr std::chrono::seconds kPersonAtScreen { 90 };

// The list in the standard ";" layout, time first ("HH:MM;ASSET;DIRECTION;EXPIRATION");
// the run places it on the day chosen in the window.
std::string standard_list_text(const std::vector<DemoSignal>& list);

// The list in the "," layout of epoch-stamped signals ("EPOCH,ASSET,direction,EXPIRATION").
std::string mt4_list_text(const std::vector<DemoSignal>& list);

} // namespace robo::demo
