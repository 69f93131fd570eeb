#pragma once

#include "util/Number.h"

#include <memory>
#include <optional>
#include <string>

namespace robo {

class MartinGale;
class GerenManual;

// One signal of a list. The schedule and the signal's worker hold the very
// same record (shared, never copied), so a cancel set by one is seen by the
// other; every access to its fields happens under the robot state's lock.
// Fields keep the order in which the list parsers create them.
struct SignalRecord
{
    std::string datetime; // "%H:%M:%S %d/%m/%Y", the signal's own time
    std::string datetime_atual; // entry time of the current step
    std::optional<std::string> datetime_key; // MT4 layout only: datetime with seconds 00
    std::string par;
    std::string dia;
    std::string hora;
    std::string direcao;
    int timeframe = 0;
    int Gale = 0;
    int Soros = 0;
    int SorosGale = 0;
    // id_number is always none in a record, so it is not kept.
    std::string expiracao;
    bool cancel = false;
    // An order of this signal has left, or is leaving: set by its worker just before its
    // first send, and never cleared. From then on a cancel cannot take the signal back
    // (see reservar_envio in SignalRecordOperations.h).
    bool ordem_enviada = false;
    // A cancel came after the send: the worker ends the signal's chain after the step in flight.
    bool cancelamento_pedido = false;
    Number ganho { 0 };
    std::string situacao = "Aguardando Horário...";
    std::shared_ptr<MartinGale> gale_obj;
    bool sorosgale_soros = false;
    std::shared_ptr<GerenManual> manual_obj;
    bool execute = false;
    std::optional<int> number; // missing on the partial result of a failed MT4 read
    int linha = 0; // the list file's line it was read from (1-based)

    // Added by the order execution before an order is placed.
    std::optional<int> payout;
    std::optional<std::string> tipo_op;
};

using SignalRecordPtr = std::shared_ptr<SignalRecord>;

} // namespace robo
