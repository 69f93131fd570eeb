#pragma once

#include "brokerapi/facade/TradingFacade.h"

#include <optional>

namespace robo {

// A binary or turbo option of the option history (`closed` for its closed list);
// nullopt for an entry that cannot be one of ours (no id, an asset the table does
// not know). Expiry and open time are 0 when the entry names neither.
std::optional<BrokerOption> binary_book_entry(const FacadeJson& entry, bool closed);

// A digital position as the position queries list it; its id is the order id the
// placement answers. Asset, side and expiry come from its instrument's name, or
// from what the entry lists of them when it names no instrument.
std::optional<BrokerOption> digital_book_entry(const FacadeJson& entry);

} // namespace robo
