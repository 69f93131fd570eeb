#include "robot/control/Filing.h"

#include "globais/Globais.h"

#include <algorithm>
#include <mutex>

namespace robo {

namespace {

const std::string* slotKeyOf(const SignalRecord& record, ListLayout layout)
{
    if (layout == ListLayout::Standard) {
        return &record.datetime;
    }
    // A record cut short by a failed MT4 read may lack its key: it cannot be
    // placed, and the next pass reads it again.
    return record.datetime_key ? &*record.datetime_key : nullptr;
}

bool sameTimeFiled(const std::vector<SignalRecordPtr>& slot, const SignalRecord& record)
{
    return std::any_of(slot.begin(), slot.end(),
                       [&](const SignalRecordPtr& filed) { return filed->datetime == record.datetime; });
}

// `accept_repeat` decides, under the lock, whether a record for a minute that
// already has a slot joins it.
template <typename AcceptRepeat>
int file(const std::vector<SignalRecordPtr>& parsed, ListLayout layout, int next_number, AcceptRepeat accept_repeat)
{
    Globais& state = globais();
    const std::lock_guard guard(state.lock);
    for (const SignalRecordPtr& record : parsed) {
        const std::string* key = slotKeyOf(*record, layout);
        if (key == nullptr) {
            continue;
        }
        auto* slot = state.sinais.find(*key);
        if (slot != nullptr && !accept_repeat(*slot, *record)) {
            continue;
        }
        record->number = next_number++;
        if (slot == nullptr) {
            state.sinais.insert_or_assign(*key, {record});
        } else {
            slot->push_back(record);
        }
    }
    return next_number;
}

} // namespace

int arquivar_sinais(const std::vector<SignalRecordPtr>& parsed, ListLayout layout, bool repeats, int next_number)
{
    return file(parsed, layout, next_number, [repeats](const auto&, const SignalRecord&) { return repeats; });
}

int mesclar_sinais_mt4(const std::vector<SignalRecordPtr>& parsed, bool repeats, int next_number)
{
    return file(parsed, ListLayout::Mt4, next_number, [repeats](const std::vector<SignalRecordPtr>& slot,
                                                                const SignalRecord& record) {
        return repeats && !sameTimeFiled(slot, record);
    });
}

int reler_lista_mt4(Mt4ListFile& list, bool repeats, int next_number)
{
    auto parsed = list.read_if_changed();
    if (!parsed) {
        return next_number;
    }
    globais().sinais_raw.store(*parsed);
    return mesclar_sinais_mt4(*parsed, repeats, next_number);
}

} // namespace robo
