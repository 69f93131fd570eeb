#include "robot/execution/BrokerExtras.h"

#include "brokerapi/ReplySlots.h"
#include "brokerapi/ws/objects/Profile.h"
#include "brokerapi/facade/BrokerFacade.h"
#include "brokercon/BrokerSession.h"

#include <stdexcept>

namespace robo {

namespace {

class SessionExtras final : public BrokerExtras
{
public:
    explicit SessionExtras(std::shared_ptr<BrokerSession> session) : m_session(std::move(session)) { }

    void start_candles_stream(const std::string& par, int size, int buffer) override
    {
        facade().start_candles_stream(par, size, buffer);
    }

    void stop_candles_stream(const std::string& par, int size) override { facade().stop_candles_stream(par, size); }

    std::map<std::int64_t, FacadeJson> get_realtime_candles(const std::string& par, int size) override
    {
        std::map<std::int64_t, FacadeJson> candles;
        const auto answer = facade().get_realtime_candles(par, size);
        if (const FacadeJson* map = std::get_if<FacadeJson>(&answer)) {
            for (const auto& [from, candle] : map->items()) {
                candles[std::stoll(from)] = candle;
            }
        }
        return candles;
    }

    FacadeJson get_digital_position(std::int64_t id_number) override
    {
        return m_session->corretora().get_digital_position(id_number);
    }

    int minimum_amount() override { return brokerapi::ReplySlots::shared().profile().minimum_amount(); }

private:
    BrokerFacade& facade()
    {
        auto* facade = dynamic_cast<BrokerFacade*>(&m_session->corretora());
        if (facade == nullptr) {
            throw std::logic_error("the session's facade has no live candle streams");
        }
        return *facade;
    }

    std::shared_ptr<BrokerSession> m_session;
};

} // namespace

std::shared_ptr<BrokerExtras> extras_of(std::shared_ptr<BrokerSession> session)
{
    return std::make_shared<SessionExtras>(std::move(session));
}

} // namespace robo
