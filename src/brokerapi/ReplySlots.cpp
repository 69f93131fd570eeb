/*
 * Creates the process-wide reply store, records orders placed here and empties the store for
 * tests. Noting an order also moves reports that came before it out of the stray tier, where newer
 * strays could push them out.
 */
#include "brokerapi/ReplySlots.h"

#include "brokerapi/ws/objects/Candles.h"
#include "brokerapi/ws/objects/Game_betinfo_data.h"
#include "brokerapi/ws/objects/ListInfoData.h"
#include "brokerapi/ws/objects/Profile.h"
#include "brokerapi/ws/objects/TimeSync.h"

namespace robo::brokerapi {

ReplySlots& ReplySlots::shared()
{
    static ReplySlots slots;
    return slots;
}

ReplySlots::ReplySlots()
    : m_timesync(std::make_unique<TimeSync>())
    , m_profile(std::make_unique<Profile>())
    , m_candles(std::make_unique<Candles>())
    , m_listinfodata(std::make_unique<ListInfoData>())
    , m_gameBetinfo(std::make_unique<Game_betinfo_data>())
{
}

// Defined here because destroying the unique_ptr members needs the five complete types, which the
// header only forward-declares.
ReplySlots::~ReplySlots() = default;

// Takes no lock itself, so the caller must already hold mutex().
void ReplySlots::note_placed(std::int64_t id)
{
    // Erasing first moves a repeated id to the newest end; setting alone would leave it in its old
    // place, due to be dropped sooner. The 5001st distinct id drops the oldest.
    m_placed.erase(id);
    m_placed.set(id, true);
    if (m_placed.size() > kPlacedLimit)
        m_placed.pop_oldest();
    const Json key(id);
    for (ReportBound* keys :
        { &socket_option_closed_keys, &socket_option_opened_keys, &order_binary_keys, &order_async_keys })
        keys->promote(key);
}

// Locks mutex() itself, so a caller already holding it would deadlock.
void ReplySlots::reset_for_tests()
{
    std::lock_guard lock(m_mutex);
    // References obtained earlier from timesync(), profile() and the like dangle once these
    // objects are replaced.
    m_timesync = std::make_unique<TimeSync>();
    m_profile = std::make_unique<Profile>();
    m_candles = std::make_unique<Candles>();
    m_listinfodata = std::make_unique<ListInfoData>();
    m_gameBetinfo = std::make_unique<Game_betinfo_data>();
    buy_multi_option.clear();
    socket_option_closed.clear();
    socket_option_opened.clear();
    order_binary.clear();
    order_async.clear();
    socket_option_closed_keys.clear();
    socket_option_opened_keys.clear();
    order_binary_keys.clear();
    order_async_keys.clear();
    m_placed = {};
    digital_option_placed_id = {};
    position.clear();
    positions.clear();
    position_history_v2.clear();
    real_time_candles.clear();
    real_time_candles_maxdict_table.clear();
    candle_generated_check.clear();
    candle_generated_all_size_check.clear();
    instrument_quites_generated_data.clear();
    instrument_quites_generated_timestamp.clear();
    instrument_quotes_generated_raw_data.clear();
    technical_indicators = {};
    traders_mood.clear();
    top_assets_updated_data.clear();
    subscribe_commission_changed_data.clear();
    alerts_user.clear();
    alerts_user_triggers.clear();
    live_deal_subscriptions.clear();
    live_deal_data_all.clear();
    live_deal_data.clear();
}

} // namespace robo::brokerapi
