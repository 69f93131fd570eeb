#pragma once

#include "config_models/OrderedMap.h"
#include "globais/SignalRecord.h"

#include <vector>

namespace robo {

// Slot key ("%H:%M:%S %d/%m/%Y", seconds 00) -> the records due in that
// minute. Slots keep their creation order, records their filing order. Guarded
// by the robot state's lock, like the fields of the records it holds.
using SignalSchedule = OrderedMap<std::vector<SignalRecordPtr>>;

} // namespace robo
