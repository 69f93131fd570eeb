/*
 * Checks login, two-factor login and balance selection of the facade against the simulated broker
 * that the fixture starts. The tests call a BrokerFacade and then judge its returned status, the
 * selected balance or the raw frames the broker recorded. connected() has to run before a test
 * counts frames, since it waits for the setOptions frame that closes the login sequence. Tests
 * with another account add it to m_sim first and then build a facade of their own.
 */
#include "FacadeLoopback.h"

#include "brokersim/AccountBook.h"

#include <nlohmann/json.hpp>

namespace robo::test {
namespace {

using nlohmann::json;

// Picks the portfolio and setOptions frames that arrived after the first "ssid" frame; the flag
// latches, so a later login does not reset it. Parsing runs without exceptions, and text that is
// not JSON is skipped.
std::vector<json> frames_after_login(const sim::SimBroker& sim)
{
    std::vector<json> out;
    bool loggedIn = false;
    for (const auto& text : sim.received_frames()) {
        const json frame = json::parse(text, nullptr, false);
        if (frame.is_discarded()) {
            continue;
        }
        loggedIn = loggedIn || frame.value("name", "") == "ssid";
        // value() throws on anything but an object, so a msg that is a plain value counts as
        // having an empty inner name.
        const std::string inner = frame["msg"].is_object() ? frame["msg"].value("name", "") : "";
        if (loggedIn && (inner.rfind("portfolio.", 0) == 0 || frame.value("name", "") == "setOptions")) {
            out.push_back(frame);
        }
    }
    return out;
}

TEST_F(FacadeLoopback, ConnectSubscribesPositionsAndOrdersOfTheSelectedBalanceThenSetsOptions)
{
    BrokerFacade& f = connected();
    EXPECT_TRUE(f.check_connect());
    // 1.0e9 epoch seconds lie in 2001, so a larger value cannot be an unset zero.
    EXPECT_GT(f.get_server_timestamp(), 1.0e9);

    const std::int64_t practice = balance_id_of(sim::kPracticeBalance);
    ASSERT_EQ(f.get_balance_id(), practice);
    const auto frames = frames_after_login(*m_sim);
    // Six position subscriptions, six order subscriptions and one setOptions make 13.
    ASSERT_EQ(frames.size(), 13u);
    const std::vector<std::string> types { "cfd", "forex", "crypto", "digital-option", "turbo-option",
        "binary-option" };
    // Positions fill places 0 to 5 and orders 6 to 11, both in the order of types, so i and i + 6
    // share an instrument type.
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(frames[i]["msg"]["name"], "portfolio.position-changed");
        EXPECT_EQ(frames[i]["msg"]["params"]["routingFilters"]["instrument_type"], types[i]);
        EXPECT_EQ(frames[i]["msg"]["params"]["routingFilters"]["user_balance_id"], practice);
        EXPECT_EQ(frames[i + 6]["msg"]["name"], "portfolio.order-changed");
        EXPECT_EQ(frames[i + 6]["msg"]["params"]["routingFilters"]["instrument_type"], types[i]);
        EXPECT_EQ(frames[i]["request_id"], "");
    }
    EXPECT_EQ(frames[12]["name"], "setOptions");
    EXPECT_EQ(frames[12]["request_id"], "1");
}

TEST_F(FacadeLoopback, WrongPasswordReturnsTheBrokersReplyUnchanged)
{
    BrokerFacade wrong(kEmail, "not-the-password");
    const FacadeStatus status = wrong.connect();
    EXPECT_FALSE(status.check);
    ASSERT_TRUE(status.reason);
    EXPECT_NE(status.reason->find("invalid_credentials"), std::string::npos);
}

TEST_F(FacadeLoopback, TwoFactorLoginAsksForTheCodeAndLogsInWithIt)
{
    m_sim->add_account("second@example.com", "pw-two", true);
    BrokerFacade f("second@example.com", "pw-two");
    EXPECT_THROW(f.connect_2fa("123456"), FacadeError); // no SMS was asked for yet

    const FacadeStatus first = f.connect();
    EXPECT_FALSE(first.check);
    EXPECT_EQ(first.reason, "2FA");
    // The code comes from the simulator's own record, which stands in for the phone.
    const auto code = m_sim->last_sms_code("second@example.com");
    ASSERT_TRUE(code);

    const FacadeStatus second = f.connect_2fa(*code);
    EXPECT_TRUE(second.check) << second.reason.value_or("");
}

TEST_F(FacadeLoopback, ProfileWithoutADemoBalanceEndsConnectWithAFailure)
{
    m_sim->add_account("nodemo@example.com", "pw-three", false, false);
    FacadeTimings quick;
    // connect() waits this long for a balance that never comes, so a short bound keeps the test
    // quick.
    quick.balance_id = std::chrono::duration<double>(0.3);
    BrokerFacade f("nodemo@example.com", "pw-three", quick);
    const FacadeStatus status = f.connect();
    EXPECT_FALSE(status.check);
    EXPECT_EQ(status.reason, "the broker named no balance after login");
}

TEST_F(FacadeLoopback, OperationsBeforeTheFirstConnectFail)
{
    BrokerFacade& f = facade();
    EXPECT_TRUE(f.check_connect()); // no socket has opened in this process yet
    EXPECT_THROW(f.get_server_timestamp(), FacadeError);
    EXPECT_THROW(f.get_balance(), FacadeError);
}

TEST_F(FacadeLoopback, ChangeBalanceSelectsTheKindAndBalanceFollowsIt)
{
    BrokerFacade& f = connected();
    const std::int64_t real = balance_id_of(sim::kRealBalance);
    const std::int64_t practice = balance_id_of(sim::kPracticeBalance);

    // An empty optional means the change succeeded; a refusal comes back as a filled status.
    EXPECT_FALSE(f.change_balance("REAL").has_value());
    EXPECT_EQ(f.get_balance_id(), real);
    EXPECT_EQ(f.get_balance_mode(), "REAL");
    ASSERT_TRUE(f.get_balance());
    // The expected amount is read from the simulator's account, so the test does not depend on a
    // fixed starting balance.
    EXPECT_DOUBLE_EQ(f.get_balance()->as_double(), amount_of(real));

    EXPECT_FALSE(f.change_balance("PRACTICE").has_value());
    EXPECT_EQ(f.get_balance_id(), practice);
    EXPECT_DOUBLE_EQ(f.get_balance()->as_double(), amount_of(practice));
    EXPECT_EQ(f.get_currency(), "USD");
}

TEST_F(FacadeLoopback, ChangeBalanceRefusesUnknownModesAndMissingKindsKeepingTheSelection)
{
    BrokerFacade& f = connected();
    const auto before = f.get_balance_id();
    // Drops the login traffic, so the emptiness checks at the end speak of the refused changes
    // alone.
    m_sim->clear_received_frames();

    // Modes are case sensitive: "practice" is refused although "PRACTICE" is valid.
    for (const char* mode : { "demo", "practice", "" }) {
        const auto refused = f.change_balance(mode);
        ASSERT_TRUE(refused) << mode;
        EXPECT_FALSE(refused->check);
        EXPECT_EQ(refused->reason, "ERROR doesn't have this mode");
    }
    // The account has no tournament balance: nothing may be unsubscribed or cleared.
    EXPECT_THROW(f.change_balance("TOURNAMENT"), FacadeError);
    EXPECT_EQ(f.get_balance_id(), before);
    EXPECT_TRUE(frames_after_login(*m_sim).empty());
    // Looks at the raw record, which holds frames of every kind and not just those the helper
    // picks.
    EXPECT_TRUE(m_sim->received_frames().empty());
}

} // namespace
} // namespace robo::test
