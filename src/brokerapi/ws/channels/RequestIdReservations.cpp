#include "brokerapi/ws/channels/RequestIdReservations.h"

namespace robo::brokerapi::channels {

RequestIdReservations& RequestIdReservations::of(AwaitedSlot slot)
{
    static RequestIdReservations placed;
    static RequestIdReservations indicators;
    return slot == AwaitedSlot::digital_option_placed_id ? placed : indicators;
}

std::string RequestIdReservations::reserve(const ChannelApi& api, AwaitedSlot slot,
                                           const std::function<std::string()>& draw)
{
    std::lock_guard lock(m_mutex);
    for (;;) {
        std::string id = draw();
        if (!m_reserved.contains(id) && !api.holds_answer(slot, Json(id))) {
            m_reserved.insert(id);
            return id;
        }
    }
}

void RequestIdReservations::release(const std::string& id)
{
    std::lock_guard lock(m_mutex);
    m_reserved.erase(id);
}

} // namespace robo::brokerapi::channels
