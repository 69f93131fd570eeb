#pragma once

#include "brokerapi/facade/TradingFacade.h"
#include "modulos/CandleSource.h"
#include "modulos/TechnicalIndicatorSource.h"

#include <string>
#include <vector>

namespace robo {

// Lets the trend filters read candles and indicators from the session's
// trading facade, so they need not know the broker client.
class FacadeMarketData final : public CandleSource, public TechnicalIndicatorSource
{
public:
    explicit FacadeMarketData(TradingFacade& facade)
        : m_facade(facade)
    {
    }

    BrokerJson get_candles(const std::string& active, int interval, int count, double endtime) override
    {
        return m_facade.get_candles(active, interval, count, endtime);
    }

    BrokerJson get_technical_indicators(const std::string& active) override
    {
        return m_facade.get_technical_indicators(active);
    }

    std::vector<std::string> full_update_assets() override { return m_facade.listed_assets(); }

private:
    TradingFacade& m_facade;
};

} // namespace robo
