#pragma once

#include "robot/execution/SignalJob.h"
#include "util/Number.h"

#include <optional>
#include <string>

namespace robo::execution {

// The amount of the step from the chosen money-management model, with the
// overlap cancellation of the sequential models, the pre-stop-loss test and
// the raise to the broker's minimum. Empty when the step places no order (no
// model, a level passed, the pre-stop-loss test fired).
std::optional<Number> entry_amount(SignalJob& job);

// The status of an accepted step: "1° Entrada", "Gale: 2", "Soros: 1",
// "SorosGale: 3", the sorosgale2 model's text, the manual path, or "".
std::string step_text(SignalJob& job);

// "entrada_loss_win" -> "Entrada - Loss - Win"; "entrada" -> "1° Entrada".
std::string manual_step_text(const std::string& valor_atual_key);

} // namespace robo::execution
