/*
 * Asks the broker for an asset's technical indicators and waits, for at most m_timings.indicators,
 * until the answer appears under the drawn request id, giving null when none comes.
 */
#include "brokerapi/facade/BrokerFacade.h"

#include "brokerapi/BrokerAPI.h"
#include "brokerapi/facade/SlotWait.h"
#include "brokerapi/ws/channels/UserRequests.h"

namespace robo {

using brokerapi::Json;

FacadeJson BrokerFacade::get_technical_indicators(const std::string& ACTIVES)
{
    auto api = client();
    const std::int64_t activeId = active_id(ACTIVES);
    // The request draws an id that no awaited or kept answer carries.
    const std::string rid = brokerapi::channels::Technical_indicators { channel(*api) }(Json(activeId));
    std::optional<Json> answer;
    await_answer(
        [&] {
            auto guard = api->lock_slots();
            answer = api->reply_slots().technical_indicators.get(Json(rid));
            return answer && !answer->is_null();
        },
        m_timings.indicators, m_timings.recheck);
    // Released whether or not an answer came, and only now that the answer has been copied out.
    brokerapi::channels::release_indicator_request_id(rid);
    return answer && !answer->is_null() ? *answer : Json();
}

} // namespace robo
