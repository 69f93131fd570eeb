/*
 * Tells which expiry an order would get at this moment; a binary time frame first passes through
 * binaryDuration, a digital one is used as it is.
 */
#include "brokercon/BrokerSession.h"

#include "brokerapi/facade/AgreedExpiry.h"
#include "brokercon/FiveMinuteExpiry.h"

namespace robo {

int BrokerSession::binaryDuration(int time_frame, bool calculate_5min_vela_b)
{
    if (time_frame == 5 && calculate_5min_vela_b) {
        // The clock is read on each call, so results can change: 10:07:29 gives 3, 10:07:30 gives
        // 2.
        return five_minute_duration(get_time_now("%H:%M:%S"));
    }
    return time_frame;
}

std::optional<double> BrokerSession::expiry_if_sent_now(
    const std::string& tipo, int time_frame, bool calculate_5min_vela_b)
{
    if (tipo == "B") {
        return static_cast<double>(chosen_binary_expiry(binaryDuration(time_frame, calculate_5min_vela_b)));
    }
    if (tipo == "D") {
        return static_cast<double>(chosen_digital_expiry(time_frame));
    }
    return std::nullopt;
}

} // namespace robo
