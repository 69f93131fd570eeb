#pragma once

#include "globais/SignalRecord.h"
#include "globais/SignalRecordError.h"

#include <string_view>

// The changes the robot makes to signal records while they sit in the schedule
// globais().sinais. Each runs as one step under globais().lock, which the
// caller must therefore not hold already. The plain operations serve a
// schedule of the standard list layout (slot named by `datetime`), the _mt4
// twins one of the MT4 layout (slot named by `datetime_key`).
//
// Errors: SignalRecordError for a missing slot, number or slot field;
// DateTimeParseError for a slot key or `expiracao` that is not a time text.
// Whatever changed before the error stays changed.
namespace robo {

// By number: the first record of `sinal`'s slot with `sinal`'s number.
void cancelar_pelo_number(const SignalRecord& sinal, std::string_view razao);
void cancelar_pelo_number_mt4(const SignalRecord& sinal, std::string_view razao);
void cancelar_sinal(const SignalRecord& sinal, bool cancel);
void cancelar_sinal_mt4(const SignalRecord& sinal, bool cancel);
void atualizar_situacao(const SignalRecord& sinal, std::string_view situacao);
void atualizar_situacao_mt4(const SignalRecord& sinal, std::string_view situacao);
void atualizar_ganho(const SignalRecord& sinal, Number ganho);
void atualizar_ganho_mt4(const SignalRecord& sinal, Number ganho);

// Cancels every open record of every slot up to `sinal`'s `expiracao`,
// sparing those whose `datetime` equals `sinal`'s.
void cancelar_por_data(const SignalRecord& sinal, std::string_view razao);
void cancelar_por_data_mt4(const SignalRecord& sinal, std::string_view razao);

// Cancels every open record of every slot that starts no later than one
// minute from now, with the reason "Robo Iniciado Posteriormente.".
void cancelar_anteriores();
void cancelar_anteriores_mt4();

} // namespace robo
