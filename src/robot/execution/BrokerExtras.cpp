#include "robot/execution/BrokerExtras.h"

#include "brokercon/BrokerSession.h"

namespace robo {

namespace {

// Everything goes through the session's trading interface, so the extras run
// over any facade the session was made with, a test double included.
class SessionExtras final : public BrokerExtras
{
public:
    explicit SessionExtras(std::shared_ptr<BrokerSession> session)
        : m_session(std::move(session))
    {
    }

    void start_candles_stream(const std::string& par, int size, int buffer) override
    {
        m_session->corretora().start_live_candles(par, size, buffer);
    }

    void stop_candles_stream(const std::string& par, int size) override
    {
        m_session->corretora().stop_live_candles(par, size);
    }

    std::map<std::int64_t, FacadeJson> get_realtime_candles(const std::string& par, int size) override
    {
        return m_session->corretora().live_candles(par, size);
    }

    FacadeJson get_digital_position(std::int64_t id_number) override
    {
        return m_session->corretora().get_digital_position(id_number);
    }

    int minimum_amount() override { return m_session->corretora().minimum_amount(); }

private:
    std::shared_ptr<BrokerSession> m_session;
};

} // namespace

std::shared_ptr<BrokerExtras> extras_of(std::shared_ptr<BrokerSession> session)
{
    return std::make_shared<SessionExtras>(std::move(session));
}

} // namespace robo
