/*
 * Keeps the ids that waiting requests hold, one set per kind of keyed answer, each with its own
 * mutex. An id drawn in reserve is claimed first, then checked against the slot, and stays taken
 * until release.
 */
#include "brokerapi/ws/channels/RequestIdReservations.h"

namespace robo::brokerapi::channels {

RequestIdReservations& RequestIdReservations::of(AwaitedSlot slot)
{
    static RequestIdReservations placed;
    static RequestIdReservations indicators;
    return slot == AwaitedSlot::digital_option_placed_id ? placed : indicators;
}

std::string RequestIdReservations::reserve(
    const ChannelApi& api, AwaitedSlot slot, const std::function<std::string()>& draw)
{
    for (int attempt = 0; attempt < kDrawLimit; ++attempt) {
        std::string id = draw();
        {
            std::lock_guard lock(m_mutex);
            // A failed insert means another request holds this id, so the draw is used up and the
            // next attempt begins.
            if (!m_reserved.insert(id).second) {
                continue;
            }
        }
        // By now the id is claimed, so no other caller of this set can take it during the check.
        if (!api.holds_answer(slot, Json(id))) {
            return id;
        }
        // An answer is filed under it already (to another client): draw again.
        release(id);
    }
    throw NoFreeRequestId("no request id came free: the request was not sent");
}

bool RequestIdReservations::is_reserved(const std::string& id)
{
    std::lock_guard lock(m_mutex);
    return m_reserved.count(id) != 0;
}

void RequestIdReservations::release(const std::string& id)
{
    std::lock_guard lock(m_mutex);
    m_reserved.erase(id);
}

} // namespace robo::brokerapi::channels
