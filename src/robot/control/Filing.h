#pragma once

#include "globais/SignalRecord.h"
#include "modulos/Mt4ListFile.h"
#include "robot/RunContext.h"

#include <vector>

namespace robo {

// Files parsed records into the robot state's schedule (globais().sinais)
// under their slot key (`datetime`, or `datetime_key` for the MT4 layout),
// numbering each filed record with the running number. A record for a
// minute that already has a slot is filed only when `repeats` allows it;
// otherwise it is dropped and not numbered, and handed to `dropped` when
// given. Returns the next running number.
int arquivar_sinais(const std::vector<SignalRecordPtr>& parsed, ListLayout layout, bool repeats, int next_number,
    std::vector<SignalRecordPtr>* dropped = nullptr);

// The MT4 loop's merge of a re-read list: a record for a new minute opens its
// slot; one for a known minute is appended, when `repeats` allows it, only if
// no record of that slot has the same `datetime`; the rest is ignored. Filed
// records are never replaced by their re-read copies. Returns the next
// running number.
int mesclar_sinais_mt4(const std::vector<SignalRecordPtr>& parsed, bool repeats, int next_number);

// The MT4 loop's look at its list on every pass: only when the file changed
// are its records kept as the parsed list (sinais_raw) and merged as above.
// Returns the next running number.
int reler_lista_mt4(Mt4ListFile& list, bool repeats, int next_number);

} // namespace robo
