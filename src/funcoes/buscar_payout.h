#pragma once

#include "brokerapi/facade/TradingFacade.h"

#include <optional>
#include <string>

namespace robo {

// What an asset pays now, in whole percent of the stake; 0 means unknown.
struct PayoutPair
{
    int digital = 0;
    int turbo_binary = 0;

    friend bool operator==(const PayoutPair&, const PayoutPair&) = default;
};

// For which option types an asset is open now.
struct OpenFlags
{
    bool digital = false;
    bool turbo = false;
    bool binary = false;

    friend bool operator==(const OpenFlags&, const OpenFlags&) = default;

    // {"digital": ..., "turbo": ..., "binary": ...} in that order, as logged.
    FacadeJson to_json() const;
};

// The market questions a signal worker asks before it trades. A payout that
// cannot be read comes back as 0 and an open check that fails as empty; the
// cause goes to "./erros.txt" or "./error_init.txt". Only a failure to write
// those files reaches the caller.
//
// Live forms ask the broker and wait up to about six seconds for a digital
// quote; the _mt4 forms read the robot state's market caches and never wait.
PayoutPair busca_payout(TradingFacade& corretora, const std::string& ativo, int duracao);
PayoutPair busca_payout_mt4(const std::string& ativo, int duracao);
std::optional<OpenFlags> ativo_aberto(TradingFacade& corretora, const std::string& ativo);
std::optional<OpenFlags> ativo_aberto_mt4(const std::string& ativo);

// A payout fraction (0.87) as whole percent, truncated toward zero: 0.57
// gives 56, because 0.57 * 100 is 56.99... in binary floating point.
// Throws std::domain_error for a value that is no percent at all (NaN, inf).
int percent_from_fraction(double fraction);

} // namespace robo
