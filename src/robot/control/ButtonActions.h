#pragma once

#include "robot/control/RunEnvironment.h"

#include <future>
#include <string>

namespace robo {

inline constexpr std::string_view kConfigSaved = "Configurações Salvas.";
inline constexpr std::string_view kConfigSaveFailed = "Erro ao Salvar Configurações.";

// Saves the form from the settings page: its frame shows, the form goes into
// the record and "Config.ini", then the outcome is logged and flashed. Only a
// written file is reported as saved. `saved`, when given, is set as soon as
// the record holds the form, with whether the file was written.
void salvar_config_hui(const RunEnvironment& env, std::promise<bool>* saved = nullptr);

// The same from the manual-amounts page, reported in that page's frame.
void salvar_config_hui_manual(const RunEnvironment& env);

// Start the saves on threads of their own and return at once. The first
// answers when the record holds the form, for a caller that must not read
// the record before that. When no thread can be had nothing is saved: the
// page's frame shows the save as failed, and the first's answer is an error.
std::shared_future<bool> salvar_config_button(const RunEnvironment& env);
void salvar_manual_button(const RunEnvironment& env);

// After the list dialog: an empty path (cancelled) changes nothing and gives
// false; otherwise the path is logged and becomes the robot's list.
bool abrir_lista(const RunEnvironment& env, const std::string& path);

// A double-click on the signal table: the first arms a cancel of its row for
// the arm time; the next double-click on that row while armed confirms it and
// cancels the row's signal (the first record with that number in each slot).
// A signal whose order has left is not cancelled: the cancel says so, and the
// signal ends after the step in flight, its result booked.
// A double-click on another row arms that row instead. `coluna` has no effect.
void cancelar_sinal_table(const RunEnvironment& env, int number, int coluna);

} // namespace robo
