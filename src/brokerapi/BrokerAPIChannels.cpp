/*
 * Defines the client's factories for WebSocket requests: each builds one channel object from this
 * client and returns it by value, keeping no record of it. BrokerAPI.h only forward-declares the
 * channel classes, so these bodies sit behind the headers that complete the types, and code that
 * includes the client's header does not pull them in. The factories read and change none of the
 * client's own fields and can be called in whatever order suits the caller.
 */
#include "brokerapi/BrokerAPI.h"

#include "brokerapi/ws/channels/AlertRequests.h"
#include "brokerapi/ws/channels/BinaryOrders.h"
#include "brokerapi/ws/channels/DigitalOptionRequests.h"
#include "brokerapi/ws/channels/LegacyOptionRequests.h"
#include "brokerapi/ws/channels/MarginRequests.h"
#include "brokerapi/ws/channels/MarketDataQueries.h"
#include "brokerapi/ws/channels/PositionRequests.h"
#include "brokerapi/ws/channels/SessionRequests.h"
#include "brokerapi/ws/channels/Subscriptions.h"
#include "brokerapi/ws/channels/Unsubscriptions.h"
#include "brokerapi/ws/channels/UserRequests.h"

// Every read makes a new channel bound to this client; nothing is sent until it is called.
namespace robo::brokerapi {

// The unnamed object is built straight into the caller's storage, so under C++17 this form asks
// for no copy or move constructor. Being bound to this client, a channel should not be kept longer
// than the client lives.
channels::Get_Balances BrokerAPI::get_balances()
{
    return channels::Get_Balances(*this);
}

channels::Get_instruments BrokerAPI::get_instruments()
{
    return channels::Get_instruments(*this);
}

channels::GetFinancialInformation BrokerAPI::get_financial_information()
{
    return channels::GetFinancialInformation(*this);
}

// Distinct from send_ssid() and get_ssid(), which are members of the client; this call runs
// neither of them.
channels::Ssid BrokerAPI::ssid()
{
    return channels::Ssid(*this);
}

channels::Subscribe_live_deal BrokerAPI::Subscribe_Live_Deal()
{
    return channels::Subscribe_live_deal(*this);
}

// The class name is spelled without "sub" in the forward declaration too, so a rename has to
// change both together.
channels::Unscribe_live_deal BrokerAPI::Unscribe_Live_Deal()
{
    return channels::Unscribe_live_deal(*this);
}

channels::Traders_mood_subscribe BrokerAPI::subscribe_Traders_mood()
{
    return channels::Traders_mood_subscribe(*this);
}

channels::Traders_mood_unsubscribe BrokerAPI::unsubscribe_Traders_mood()
{
    return channels::Traders_mood_unsubscribe(*this);
}

channels::Technical_indicators BrokerAPI::get_Technical_indicators()
{
    return channels::Technical_indicators(*this);
}

channels::Subscribe BrokerAPI::subscribe()
{
    return channels::Subscribe(*this);
}

// Method and class names differ here: "all_size" stands for Subscribe_candles, a separate class
// from the Subscribe that subscribe() returns.
channels::Subscribe_candles BrokerAPI::subscribe_all_size()
{
    return channels::Subscribe_candles(*this);
}

channels::Unsubscribe BrokerAPI::unsubscribe()
{
    return channels::Unsubscribe(*this);
}

// Counterpart of subscribe_all_size(), with the same naming: it returns Unsubscribe_candles, not
// the Unsubscribe of unsubscribe().
channels::Unsubscribe_candles BrokerAPI::unsubscribe_all_size()
{
    return channels::Unsubscribe_candles(*this);
}

channels::CreateAlert BrokerAPI::create_alert()
{
    return channels::CreateAlert(*this);
}

channels::UpdateAlert BrokerAPI::update_alert()
{
    return channels::UpdateAlert(*this);
}

channels::DeleteAlert BrokerAPI::delete_alert()
{
    return channels::DeleteAlert(*this);
}

// Method and class differ only in letter case, which C++ treats as two names; the commission and
// live-deal pairs follow the same habit.
channels::Subscribe_top_assets_updated BrokerAPI::Subscribe_Top_Assets_Updated()
{
    return channels::Subscribe_top_assets_updated(*this);
}

channels::Unsubscribe_top_assets_updated BrokerAPI::Unsubscribe_Top_Assets_Updated()
{
    return channels::Unsubscribe_top_assets_updated(*this);
}

channels::Subscribe_commission_changed BrokerAPI::Subscribe_Commission_Changed()
{
    return channels::Subscribe_commission_changed(*this);
}

channels::Unsubscribe_commission_changed BrokerAPI::Unsubscribe_Commission_Changed()
{
    return channels::Unsubscribe_commission_changed(*this);
}

// Despite the verb, this call takes no argument and changes nothing in the client; it only hands
// back the channel.
channels::SetActives BrokerAPI::setactives()
{
    return channels::SetActives(*this);
}

channels::Leader_Board BrokerAPI::Get_Leader_Board()
{
    return channels::Leader_Board(*this);
}

channels::GetCandles BrokerAPI::getcandles()
{
    return channels::GetCandles(*this);
}

channels::Game_betinfo BrokerAPI::get_betinfo()
{
    return channels::Game_betinfo(*this);
}

channels::Get_options BrokerAPI::get_options()
{
    return channels::Get_options(*this);
}

// A class of its own rather than an overload of get_options(), so the version is chosen by the
// method's name at compile time.
channels::Get_options_v2 BrokerAPI::get_options_v2()
{
    return channels::Get_options_v2(*this);
}

channels::Buyv3 BrokerAPI::buyv3()
{
    return channels::Buyv3(*this);
}

channels::Buyv3_by_raw_expired BrokerAPI::buyv3_by_raw_expired()
{
    return channels::Buyv3_by_raw_expired(*this);
}

// The unversioned name gives Buyv2, not the newest-looking class; Buyv3 has to be asked for
// through buyv3().
channels::Buyv2 BrokerAPI::buy()
{
    return channels::Buyv2(*this);
}

channels::Sell_Option BrokerAPI::sell_option()
{
    return channels::Sell_Option(*this);
}

channels::Sell_Digital_Option BrokerAPI::sell_digital_option()
{
    return channels::Sell_Digital_Option(*this);
}

channels::Strike_list BrokerAPI::get_strike_list()
{
    return channels::Strike_list(*this);
}

// "Quites" is spelled alike in the method, the class and the forward declaration, and a corrected
// spelling in one place alone would not compile.
channels::Subscribe_Instrument_Quites_Generated BrokerAPI::subscribe_instrument_quites_generated()
{
    return channels::Subscribe_Instrument_Quites_Generated(*this);
}

channels::Unsubscribe_Instrument_Quites_Generated BrokerAPI::unsubscribe_instrument_quites_generated()
{
    return channels::Unsubscribe_Instrument_Quites_Generated(*this);
}

channels::Digital_options_place_digital_option BrokerAPI::place_digital_option()
{
    return channels::Digital_options_place_digital_option(*this);
}

channels::Digital_options_close_position BrokerAPI::close_digital_option()
{
    return channels::Digital_options_close_position(*this);
}

// Not another name for buy(): this returns Buy_place_order_temp, while buy() returns Buyv2.
channels::Buy_place_order_temp BrokerAPI::buy_order()
{
    return channels::Buy_place_order_temp(*this);
}

// The channel behind this method is Change_Tpsl, so look for its code under that name.
channels::Change_Tpsl BrokerAPI::change_order()
{
    return channels::Change_Tpsl(*this);
}

channels::ChangeAutoMarginCall BrokerAPI::change_auto_margin_call()
{
    return channels::ChangeAutoMarginCall(*this);
}

channels::Get_order BrokerAPI::get_order()
{
    return channels::Get_order(*this);
}

// "Pending" in the method corresponds to GetDeferredOrders in the channel classes.
channels::GetDeferredOrders BrokerAPI::get_pending()
{
    return channels::GetDeferredOrders(*this);
}

// One letter away from get_position() but a different class; neither takes an argument, so a slip
// shows only in how the result is used.
channels::Get_positions BrokerAPI::get_positions()
{
    return channels::Get_positions(*this);
}

channels::Get_position BrokerAPI::get_position()
{
    return channels::Get_position(*this);
}

channels::Get_digital_position BrokerAPI::get_digital_position()
{
    return channels::Get_digital_position(*this);
}

channels::Get_position_history BrokerAPI::get_position_history()
{
    return channels::Get_position_history(*this);
}

channels::Get_position_history_v2 BrokerAPI::get_position_history_v2()
{
    return channels::Get_position_history_v2(*this);
}

channels::Get_available_leverages BrokerAPI::get_available_leverages()
{
    return channels::Get_available_leverages(*this);
}

// Calling this and dropping the result cancels nothing, because the returned channel still has to
// be called.
channels::Cancel_order BrokerAPI::cancel_order()
{
    return channels::Cancel_order(*this);
}

channels::Close_position BrokerAPI::close_position()
{
    return channels::Close_position(*this);
}

channels::Get_overnight_fee BrokerAPI::get_overnight_fee()
{
    return channels::Get_overnight_fee(*this);
}

// Starts no timer or thread: one call gives one channel, and repeating it is up to the caller.
channels::Heartbeat BrokerAPI::heartbeat()
{
    return channels::Heartbeat(*this);
}

channels::Get_user_profile_client BrokerAPI::Get_User_Profile_Client()
{
    return channels::Get_user_profile_client(*this);
}

channels::Request_leaderboard_userinfo_deals_client BrokerAPI::Request_Leaderboard_Userinfo_Deals_Client()
{
    return channels::Request_leaderboard_userinfo_deals_client(*this);
}

channels::Get_users_availability BrokerAPI::Get_Users_Availability()
{
    return channels::Get_users_availability(*this);
}

} // namespace robo::brokerapi
