#pragma once

#include <optional>
#include <string>

namespace robo {

struct CalendarReply
{
    std::optional<std::string> error; // set when no reply came (connection, TLS, time-out)
    long status = 0;
    std::string body;
};

// GET of the calendar page at `url` with the day's query, over TLS that
// verifies the peer and its host name against "cacert.pem" in the working
// directory. No proxy from the environment, no redirects, 5 seconds at most.
CalendarReply fetch_calendar(const std::string& url);

// The query the page is asked with.
inline constexpr const char* kCalendarQuery
    = "columns=exc_currency,exc_importance&importance=3&countries=110,17,29,25,32,6,37,36,26,5,22,39,14,48,10,35,7,"
      "43,38,4,12,72&calType=day&timeZone=12&lang=12";

} // namespace robo
