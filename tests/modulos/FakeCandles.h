#pragma once

#include "modulos/CandleSource.h"
#include "support/FakeClock.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace robo::test {

struct CandleRequest
{
    std::string active;
    int interval;
    int count;
    double endtime;
};

// Candles whose colours follow `colours`: G rises, R falls, C stays.
inline BrokerJson candles_of(const std::string& colours)
{
    BrokerJson list = BrokerJson::array();
    for (const char c : colours) {
        const double close = c == 'G' ? 1.2 : c == 'R' ? 1.0 : 1.1;
        list.push_back({ { "open", 1.1 }, { "close", close }, { "max", 1.3 }, { "min", 0.9 }, { "volume", 10 } });
    }
    return list;
}

// Candles with the given closing prices.
inline BrokerJson candles_closing_at(const std::vector<double>& closes)
{
    BrokerJson list = BrokerJson::array();
    for (const double close : closes) {
        list.push_back({ { "open", close }, { "close", close }, { "max", close }, { "min", close }, { "volume", 1 } });
    }
    return list;
}

// Answers each request with the next scripted reply (the last one repeats);
// a reply that is a string is thrown as the request's error. Every request
// takes `cost` on the fake clock, so the filters' 5-second windows run out.
class FakeCandles final : public CandleSource
{
public:
    FakeCandles(FakeClock& clock, std::vector<BrokerJson> replies, Clock::Duration cost = std::chrono::seconds { 1 })
        : m_clock(clock)
        , m_replies(std::move(replies))
        , m_cost(cost)
    {
    }

    BrokerJson get_candles(const std::string& active, int interval, int count, double endtime) override
    {
        requests.push_back({ active, interval, count, endtime });
        const BrokerJson& reply = m_replies.at(std::min(requests.size(), m_replies.size()) - 1);
        m_clock.advance(m_cost);
        if (reply.is_string()) {
            throw std::runtime_error(reply.get<std::string>());
        }
        return reply;
    }

    std::vector<CandleRequest> requests;

private:
    FakeClock& m_clock;
    std::vector<BrokerJson> m_replies;
    Clock::Duration m_cost;
};

} // namespace robo::test
