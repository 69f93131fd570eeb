#pragma once

#include "brokerapi/ws/channels/ChannelApi.h"

#include <functional>
#include <mutex>
#include <set>
#include <string>

namespace robo::brokerapi::channels {

// Request ids that channels draw for keyed answers. An id is handed out only
// when no request still waits under it and the slot holds no answer under
// it, so two callers never read each other's answer. The id is reserved
// under this class's lock and the slot is looked at under the slots' own
// lock afterwards, never one inside the other: a burst of orders would
// otherwise queue here while each holder waits for the slot lock the
// receive thread files answers under.
class RequestIdReservations
{
public:
    static RequestIdReservations& of(AwaitedSlot slot);

    // Calls `draw` until it yields an id that is free, reserves it and returns it.
    std::string reserve(const ChannelApi& api, AwaitedSlot slot, const std::function<std::string()>& draw);
    // The caller has read its answer (or gave the request up before sending).
    void release(const std::string& id);

private:
    std::mutex m_mutex;
    std::set<std::string> m_reserved;
};

} // namespace robo::brokerapi::channels
