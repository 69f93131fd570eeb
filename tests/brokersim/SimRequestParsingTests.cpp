/*
 * Pins down how raw request text becomes lookup keys: form bodies, cookie headers, and the key
 * under which a WebSocket frame finds its handler. The functions are called directly with literal
 * input, so no broker is started and no state is shared between tests.
 */
#include "brokersim/SimBroker.h"
#include "brokersim/SimTypes.h"

#include <gtest/gtest.h>

namespace robo::sim {
namespace {

TEST(SimForms, DecodeBlanksPercentsAndOddInput)
{
    const auto form = decode_form("a=1+2&b=%20x%2By&c&=v&a=second&d=%zz&e=%4");
    EXPECT_EQ(form.at("a"), "1 2"); // the first occurrence wins
    EXPECT_EQ(form.at("b"), " x+y");
    EXPECT_EQ(form.at("c"), "");
    EXPECT_EQ(form.at(""), "v");
    EXPECT_EQ(form.at("d"), "%zz");
    EXPECT_EQ(form.at("e"), "%4");
    EXPECT_TRUE(decode_form("").empty());
}

TEST(SimForms, CookieHeaderPairs)
{
    const auto cookies = parse_cookie_header(" ssid=abc ;other=x=y; broken; =nameless");
    EXPECT_EQ(cookies.size(), 2u);
    EXPECT_EQ(cookies.at("ssid"), "abc");
    EXPECT_EQ(cookies.at("other"), "x=y");
}

TEST(SimDispatch, KeyOfEachFrameShape)
{
    // The inner name is appended for the three message envelopes, and then only if it is a string;
    // "setOptions" keeps its own name even with a named body. A frame without a usable outer name
    // gives an empty key instead of an exception.
    const struct
    {
        nlohmann::json frame;
        const char* key;
    } cases[] = {
        { { { "name", "ssid" }, { "msg", "x" } }, "ssid" },
        { { { "name", "sendMessage" }, { "msg", { { "name", "get-candles" } } } }, "sendMessage/get-candles" },
        { { { "name", "subscribeMessage" }, { "msg", { { "name", "candle-generated" } } } },
            "subscribeMessage/candle-generated" },
        { { { "name", "unsubscribeMessage" }, { "msg", { { "name", "candle-generated" } } } },
            "unsubscribeMessage/candle-generated" },
        { { { "name", "sendMessage" }, { "msg", { { "price", 1 } } } }, "sendMessage" },
        { { { "name", "sendMessage" }, { "msg", { { "name", 5 } } } }, "sendMessage" },
        { { { "name", "setOptions" }, { "msg", { { "name", "x" } } } }, "setOptions" },
        { { { "name", 3 } }, "" },
        { nlohmann::json::array(), "" },
    };
    for (const auto& c : cases) {
        // Prints the frame with a failure, since the rows share the same check.
        SCOPED_TRACE(c.frame.dump());
        EXPECT_EQ(SimBroker::dispatch_key(c.frame), c.key);
    }
}

} // namespace
} // namespace robo::sim
