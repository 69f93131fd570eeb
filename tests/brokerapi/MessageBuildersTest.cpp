/*
 * Checks the WebSocket frames that the client's builder methods send, character for character, as
 * the simulated broker receives them. The fixture connects one client per test and discards the
 * frames of the connection itself. Each table case then goes through sent_by, which empties the
 * simulator's list, makes the call and waits for its frame. The other tests check that refused
 * calls and plain property reads send nothing.
 */
#include "BrokerSimFixture.h"

#include "brokerapi/ws/channels/PyConvert.h"

namespace robo::brokerapi::test {
namespace {

using namespace std::chrono_literals;

class MessageBuildersTest : public BrokerSimFixture
{
protected:
    // The base fixture comes first because the client is made against its simulator. Frames sent
    // while connecting are cleared, so a test starts from an empty list. If the connection fails,
    // the ASSERT ends the set-up and the test body does not run.
    void SetUp() override
    {
        BrokerSimFixture::SetUp();
        m_api = make_client();
        ASSERT_TRUE(m_api->connect().ok);
        m_sim->clear_received_frames();
    }

    // The one frame that `call` sent, as the broker received it.
    std::string sent_by(const std::function<void(BrokerAPI&)>& call)
    {
        // Clearing first ties the frame found below to this call and not to an earlier one.
        m_sim->clear_received_frames();
        call(*m_api);
        // The frame crosses a real connection, so its arrival has to be awaited. If none comes
        // within 10 seconds the expectation fails and the empty text is returned, which then fails
        // the caller's comparison too.
        EXPECT_TRUE(m_sim->wait_until([&] { return !m_sim->received_frames().empty(); }, 10s));
        auto frames = m_sim->received_frames();
        EXPECT_EQ(frames.size(), 1u);
        return frames.empty() ? "" : frames.front();
    }

    std::unique_ptr<BrokerAPI> m_api;
};

// The text is the whole frame, so a changed key order, version or space fails the case.
struct BuilderCase
{
    const char* label;
    std::function<void(BrokerAPI&)> call;
    std::string text;
};

TEST_F(MessageBuildersTest, EachBuilderSendsItsExactFrame)
{
    // Watch the types: the request ids 1 and 5 and the instrument type 7 are passed as numbers but
    // sent as the texts "1", "5" and "7", while the balance id 42 stays a number. An id that is
    // not given is sent as "", and get-positions called without limit and offset sends 1 and 0.
    const std::vector<BuilderCase> cases = {
        { "reset training balance", [](BrokerAPI& api) { api.reset_training_balance(); },
            R"({"name": "sendMessage", "msg": {"name": "reset-training-balance", "version": "2.0"}, "request_id": ""})" },
        { "options", [](BrokerAPI& api) { api.setOptions(1, true); },
            R"({"name": "setOptions", "msg": {"sendResults": true}, "request_id": "1"})" },
        { "init all", [](BrokerAPI& api) { api.get_api_option_init_all(); },
            R"({"name": "api_option_init_all", "msg": "", "request_id": ""})" },
        { "init all v2", [](BrokerAPI& api) { api.get_api_option_init_all_v2(); },
            R"({"name": "sendMessage", "msg": {"name": "get-initialization-data", "version": "3.0", "body": {}}, "request_id": ""})" },
        { "digital underlying", [](BrokerAPI& api) { api.get_digital_underlying(); },
            R"({"name": "sendMessage", "msg": {"name": "get-underlying-list", "version": "2.0", "body": {"type": "digital-option"}}, "request_id": ""})" },
        { "user settings", [](BrokerAPI& api) { api.set_user_settings(42); },
            R"({"name": "sendMessage", "msg": {"name": "set-user-settings", "version": "1.0", "body": {"name": "traderoom_gl_common", "version": 3, "config": {"balanceId": 42}}}, "request_id": ""})" },
        { "subscribe position changed",
            [](BrokerAPI& api) { api.subscribe_position_changed("position-changed", 7, 5); },
            R"({"name": "subscribeMessage", "msg": {"name": "position-changed", "version": "1.0", "params": {"routingFilters": {"instrument_type": "7"}}}, "request_id": "5"})" },
        { "portfolio position changed",
            [](BrokerAPI& api) {
                // For position-changed the balance becomes the user_balance_id filter and the
                // version is 2.0. The order-changed case below passes a balance too, but its frame
                // has version 1.0 and no such filter.
                api.portfolio("subscribeMessage", "portfolio.position-changed", "digital-option", 42);
            },
            R"({"name": "subscribeMessage", "msg": {"name": "portfolio.position-changed", "version": "2.0", "params": {"routingFilters": {"instrument_type": "digital-option", "user_balance_id": 42}}}, "request_id": ""})" },
        { "portfolio unsubscribe",
            [](BrokerAPI& api) {
                // Must match the subscription in everything but the outer name, filters included.
                api.portfolio("unsubscribeMessage", "portfolio.position-changed", "digital-option", 42);
            },
            R"({"name": "unsubscribeMessage", "msg": {"name": "portfolio.position-changed", "version": "2.0", "params": {"routingFilters": {"instrument_type": "digital-option", "user_balance_id": 42}}}, "request_id": ""})" },
        { "portfolio order changed ignores the balance",
            [](BrokerAPI& api) { api.portfolio("subscribeMessage", "portfolio.order-changed", 7, 42); },
            R"({"name": "subscribeMessage", "msg": {"name": "portfolio.order-changed", "version": "1.0", "params": {"routingFilters": {"instrument_type": "7"}}}, "request_id": ""})" },
        { "portfolio get positions defaults",
            [](BrokerAPI& api) { api.portfolio("sendMessage", "portfolio.get-positions", "forex"); },
            R"({"name": "sendMessage", "msg": {"name": "portfolio.get-positions", "version": "3.0", "body": {"instrument_type": "forex", "limit": 1, "offset": 0}}, "request_id": ""})" },
    };
    // The cases share one client and one connection and run in order; a mismatch is reported with
    // its label and the rest still run.
    for (const auto& c : cases)
        EXPECT_EQ(sent_by(c.call), c.text) << c.label;
}

TEST_F(MessageBuildersTest, PortfolioRefusesBeforeSendingAnything)
{
    // The name is matched with its case: a capital P alone makes it unknown.
    EXPECT_THROW(m_api->portfolio("subscribeMessage", "Portfolio.order-changed", "forex"), std::invalid_argument);
    EXPECT_THROW(m_api->portfolio("subscribeMessage", "portfolio.other", "forex"), std::invalid_argument);
    // Here the name is valid, but "lots" cannot be converted to a number, so the refusal has
    // another type.
    EXPECT_THROW(m_api->portfolio("sendMessage", "portfolio.get-positions", "forex", "", "lots"), ConversionError);
    m_api->setOptions(1, true); // a marker frame: everything before it was refused
    ASSERT_TRUE(m_sim->wait_until([&] { return !m_sim->received_frames().empty(); }, 10s));
    // That nothing was sent cannot be awaited, but the marker can. It travels last on the same
    // connection, so a frame from a refused call would have arrived before it and made the count
    // two.
    EXPECT_EQ(m_sim->received_frames().size(), 1u);
}

TEST_F(MessageBuildersTest, EveryPropertyReadMakesANewObjectBoundToTheClient)
{
    auto first = m_api->getprofile();
    auto second = m_api->getprofile();
    EXPECT_NE(&first, &second);
    // The object refers to the client itself and not to a copy, so it must not outlive the client.
    EXPECT_EQ(&first.api(), m_api.get());
    EXPECT_EQ(&second.api(), m_api.get());
    EXPECT_TRUE(m_sim->received_frames().empty());
}

} // namespace
} // namespace robo::brokerapi::test
