#pragma once

#include "modulos/BrokerJson.h"
#include "modulos/TechnicalIndicatorSource.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace robo {

struct IndicatorAction
{
    BrokerJson action;
    BrokerJson value;
};

// The broker's indicator answers per asset:
// code -> candle-size text -> period text -> {value, action, nome};
// pivot answers sit one level higher, under their own name -> candle-size text.
class Indicadores
{
public:
    // Refreshes one asset, or, when `par_select` is empty, every asset the
    // broker offers for a full update, in its order. Each asset's entry is
    // replaced whole once its answer is filed; a failure ends the update and
    // leaves that asset's old entry.
    void atualizar_dict(
        TechnicalIndicatorSource& brokerapi, const std::optional<std::string>& par_select = std::nullopt);

    // (action, value) of one entry; throws std::out_of_range when it is missing.
    IndicatorAction return_action(
        const std::string& par, const std::string& nome, const BrokerJson& timeframe, int candles = 0) const;

    // Every number in the text ("Moving Average (12, 26)" -> 12, 26), or {0}.
    static std::vector<double> return_numbers_from_string(const std::string& entry_string);

    std::map<std::string, BrokerJson> indicadores;
};

} // namespace robo
