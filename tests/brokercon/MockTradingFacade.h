/*
 * Replaces the trading facade with gMock methods, so that a BrokerSession can be driven through
 * its answers without a broker. A test scripts an answer with EXPECT_CALL or ON_CALL, the session
 * calls through the TradingFacade interface, and gMock returns the scripted value, throws, or
 * falls back to a default one. How an unscripted call is received depends on the wrapper: NiceMock
 * lets it pass in silence, StrictMock fails the test. The override on each method makes the
 * compiler refuse a signature that has drifted from the interface.
 */
#pragma once

#include "brokerapi/facade/TradingFacade.h"

#include <gmock/gmock.h>

namespace robo::test {

// The session's factory gives the mock away in a unique_ptr, so a raw pointer kept for setting
// expectations is good only while the new owner keeps the mock alive. Expectations still open are
// checked when the mock is destroyed.
class MockTradingFacade : public TradingFacade
{
public:
    MOCK_METHOD(void, set_session, (const HeaderMap&, const CookieMap&), (override));
    MOCK_METHOD(FacadeStatus, connect, (), (override));
    MOCK_METHOD(bool, check_connect, (), (override));
    MOCK_METHOD(double, get_server_timestamp, (), (override));
    MOCK_METHOD(std::optional<double>, known_server_timestamp, (), (override));
    // The login tests answer with an empty optional and still expect the mode switch to succeed,
    // so empty does not mean refused.
    MOCK_METHOD(std::optional<FacadeStatus>, change_balance, (const std::string&), (override));
    MOCK_METHOD(std::optional<Number>, get_balance, (), (override));
    MOCK_METHOD(OpenTimeMap, get_all_open_time, (), (override));
    MOCK_METHOD(ProfitMap, get_all_profit, (), (override));
    MOCK_METHOD(BinaryBuyResult, buy, (double, const std::string&, const std::string&, int), (override));
    MOCK_METHOD(BinaryWinResult, check_win_v4, (std::int64_t, double), (override));
    MOCK_METHOD(
        BinaryWinResult, await_binary_settlement, (std::int64_t, double, std::chrono::duration<double>), (override));
    MOCK_METHOD(DigitalWinResult, await_digital_settlement, (std::int64_t, std::chrono::duration<double>), (override));
    MOCK_METHOD(
        (std::optional<std::vector<BrokerOption>>), placed_options, (char, std::chrono::duration<double>), (override));
    MOCK_METHOD(std::vector<BrokerOption>, pushed_options, (char, std::chrono::duration<double>), (override));
    MOCK_METHOD((std::optional<BinaryBuyResult>), late_order_answer, (char, const std::string&), (override));
    MOCK_METHOD(void, forget_order_answer, (char, const std::string&), (override));
    MOCK_METHOD(FacadeJson, sell_option, (const std::vector<std::int64_t>&), (override));
    MOCK_METHOD(void, subscribe_strike_list, (const std::string&, int), (override));
    MOCK_METHOD(void, unsubscribe_strike_list, (const std::string&, int), (override));
    MOCK_METHOD(std::optional<double>, get_digital_current_profit, (const std::string&, int), (override));
    MOCK_METHOD(FlaggedReply, buy_digital_spot, (const std::string&, double, const std::string&, int), (override));
    MOCK_METHOD(std::optional<bool>, close_digital_option, (std::int64_t), (override));
    MOCK_METHOD(std::optional<DigitalWinResult>, check_win_digital_v2, (std::int64_t), (override));
    MOCK_METHOD(FacadeJson, get_digital_position, (std::int64_t), (override));
    // Takes fifteen arguments; an expectation may name the method without a matcher list to accept
    // whatever is passed.
    MOCK_METHOD(FlaggedReply, buy_order,
        (const std::string&, const std::string&, const std::string&, double, int, const std::string&,
            std::optional<double>, std::optional<double>, std::optional<std::string>, std::optional<double>,
            std::optional<std::string>, std::optional<double>, bool, bool, bool),
        (override));
    MOCK_METHOD(FlaggedReply, get_position, (std::int64_t), (override));
    MOCK_METHOD(bool, close_position, (std::int64_t), (override));
    MOCK_METHOD(FacadeJson, get_candles, (const std::string&, std::int64_t, std::int64_t, double), (override));
    MOCK_METHOD(FacadeJson, get_technical_indicators, (const std::string&), (override));

    MOCK_METHOD(void, start_live_candles, (const std::string&, int, int), (override));
    MOCK_METHOD(void, stop_live_candles, (const std::string&, int), (override));
    // The return type has its own parentheses because the comma inside std::map would otherwise
    // split the macro's arguments.
    MOCK_METHOD((std::map<std::int64_t, FacadeJson>), live_candles, (const std::string&, int), (override));
    MOCK_METHOD(int, minimum_amount, (), (override));
    MOCK_METHOD(std::vector<std::string>, listed_assets, (), (override));
};

} // namespace robo::test
