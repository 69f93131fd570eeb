#pragma once

#include "brokerapi/ws/channels/ChannelApi.h"
#include "brokerapi/ws/channels/PyConvert.h"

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
// No id came free within the draws: the request is not sent.
class NoFreeRequestId : public ConversionError
{
public:
    using ConversionError::ConversionError;
};

class RequestIdReservations
{
public:
    static RequestIdReservations& of(AwaitedSlot slot);

    // How often `reserve` draws before it gives the request up.
    static constexpr int kDrawLimit = 1000;

    // Calls `draw` until it yields an id that is free, reserves it and returns
    // it; raises NoFreeRequestId after kDrawLimit taken ones.
    std::string reserve(const ChannelApi& api, AwaitedSlot slot, const std::function<std::string()>& draw);
    // The caller has read its answer (or gave the request up before sending).
    void release(const std::string& id);
    // A request waits under `id`: the receive thread files only such answers.
    bool is_reserved(const std::string& id);

private:
    std::mutex m_mutex;
    std::set<std::string> m_reserved;
};

} // namespace robo::brokerapi::channels
