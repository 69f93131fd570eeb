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
// A record cancelled before its order left keeps the cancel's status: a
// worker that has not seen the cancel yet does not write over it.
void atualizar_situacao(const SignalRecord& sinal, std::string_view situacao);
void atualizar_situacao_mt4(const SignalRecord& sinal, std::string_view situacao);
void atualizar_ganho(const SignalRecord& sinal, Number ganho);
void atualizar_ganho_mt4(const SignalRecord& sinal, Number ganho);

// Cancels every open record of every slot up to `sinal`'s `expiracao`,
// sparing those whose `datetime` equals `sinal`'s. A record whose order has
// left keeps its row: its chain ends after the step in flight instead.
void cancelar_por_data(const SignalRecord& sinal, std::string_view razao);
void cancelar_por_data_mt4(const SignalRecord& sinal, std::string_view razao);

// Cancels every open record of every slot that starts no later than one
// minute from now, with the reason "Robo Iniciado Posteriormente.".
void cancelar_anteriores();
void cancelar_anteriores_mt4();

// A cancel and a send meet in these two, each one step under globais().lock,
// so that exactly one of them holds: either the signal was cancelled before
// its worker's look, and no order of it leaves; or its order had left (or was
// leaving), and the cancel is refused: the worker books that order, shows and
// counts its result, and sends no further step of the signal.

// The worker's look just before each send (every try of every step): false when
// the record was cancelled, or a cancel came after an earlier send; otherwise the
// record is marked as sent, and true. Takes globais().lock.
bool reservar_envio(SignalRecord& record);

enum class CancelamentoUsuario { Cancelado, JaCancelado, JaEnviada };
// The user's cancel of one record: cancelled ("Cancelado Pelo Usuário."),
// already ended, or refused because its order has left (the chain then ends
// after the step in flight). The caller holds globais().lock.
CancelamentoUsuario cancelar_pelo_usuario(SignalRecord& record);

} // namespace robo
