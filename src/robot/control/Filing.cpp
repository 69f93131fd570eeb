#include "robot/control/Filing.h"

#include "globais/Globais.h"

#include <algorithm>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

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

// The signal times filed in each slot that the merge asks about, so that a
// re-read list costs about its own length. A short slot is scanned, which is
// cheaper than hashing; a longer one (a busy minute, or a list that repeats a
// minute many times) gets a set of its times the first time it is asked about,
// kept up to date with the records the merge files into it.
class FiledTimes
{
public:
    // True, and the record counted as filed in the slot, when no record of
    // the slot has its `datetime`.
    bool claim(const SignalSchedule::Slot& slot, const SignalRecord& record)
    {
        if (slot.size() < kScanned) {
            return std::none_of(slot.begin(), slot.end(),
                [&](const SignalRecordPtr& filed) { return filed->datetime == record.datetime; });
        }
        auto [it, fresh] = m_sets.try_emplace(&slot);
        if (fresh) {
            for (const SignalRecordPtr& filed : slot) {
                it->second.insert(filed->datetime);
            }
        }
        return it->second.insert(record.datetime).second;
    }

private:
    static constexpr std::size_t kScanned = 16;

    // The views point into records the schedule holds; the schedule keeps its
    // slots in place, and neither changes while the merge holds the lock.
    std::unordered_map<const SignalSchedule::Slot*, std::unordered_set<std::string_view>> m_sets;
};

// `accept_repeat` decides, under the lock, whether a record for a minute that
// already has a slot joins it; a yes files it there.
template <typename AcceptRepeat>
int file(const std::vector<SignalRecordPtr>& parsed, ListLayout layout, int next_number, AcceptRepeat accept_repeat,
    std::vector<SignalRecordPtr>* dropped = nullptr)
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
            if (dropped != nullptr) {
                dropped->push_back(record);
            }
            continue;
        }
        record->number = next_number++;
        if (slot == nullptr) {
            state.sinais.insert_or_assign(*key, { record });
        } else {
            slot->push_back(record);
        }
    }
    return next_number;
}

} // namespace

int arquivar_sinais(const std::vector<SignalRecordPtr>& parsed, ListLayout layout, bool repeats, int next_number,
    std::vector<SignalRecordPtr>* dropped)
{
    return file(
        parsed, layout, next_number, [repeats](const auto&, const SignalRecord&) { return repeats; }, dropped);
}

int mesclar_sinais_mt4(const std::vector<SignalRecordPtr>& parsed, bool repeats, int next_number)
{
    FiledTimes filed;
    return file(parsed, ListLayout::Mt4, next_number,
        [repeats, &filed](const SignalSchedule::Slot& slot, const SignalRecord& record) {
            return repeats && filed.claim(slot, record);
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
