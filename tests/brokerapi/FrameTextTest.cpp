/*
 * Compares broker_frame_text with the exact characters expected for a name, a message and a
 * request id, so spacing, key order, escapes and number forms all count. The cases form one table
 * run by one loop. A second test draws ids from next_request_id on several threads at once and
 * checks that no value comes twice.
 */
#include "brokerapi/FrameText.h"
#include "brokerapi/RequestId.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <thread>
#include <vector>

namespace robo::brokerapi {
namespace {

// Both msg and request_id are Json, so a case can tell the text "1" from the number 17, which the
// frame writes with and without quotes.
struct FrameCase
{
    const char* label;
    std::string name;
    Json msg;
    Json request_id;
    std::string expected;
};

TEST(FrameText, IsTheBrokersExactText)
{
    // Key order is part of the expectation: "b" comes before "a" in the nested case, so sorted
    // keys would fail it. The float cases sit on both sides of the switch to exponents: 1e15 is
    // written out as 1000000000000000.0, while 1e16 becomes 1e+16, and 0.0001 stays as it is,
    // while 1e-05 keeps its exponent.
    const std::vector<FrameCase> cases = {
        { "options request", "setOptions", Json { { "sendResults", true } }, "1",
            R"({"name": "setOptions", "msg": {"sendResults": true}, "request_id": "1"})" },
        { "no request id is the empty text", "api_option_init_all", "", "",
            R"({"name": "api_option_init_all", "msg": "", "request_id": ""})" },
        { "integer request id stays a number", "ssid", "abc", 17,
            R"({"name": "ssid", "msg": "abc", "request_id": 17})" },
        { "non-ASCII as \\u escapes", "sendMessage", Json { { "t", "Ação €" } }, "",
            R"({"name": "sendMessage", "msg": {"t": "A\u00e7\u00e3o \u20ac"}, "request_id": ""})" },
        { "control characters, quotes and DEL escaped", "x", "\x01\b\t\n\f\r\"\\/\x7f\x1f", "",
            R"({"name": "x", "msg": "\u0001\b\t\n\f\r\"\\/\u007f\u001f", "request_id": ""})" },
        { "beyond the BMP as a surrogate pair", "x", "\xF0\x9F\x98\x80", "",
            R"({"name": "x", "msg": "\ud83d\ude00", "request_id": ""})" },
        { "nested order and floats kept", "sendMessage",
            Json { { "name", "n" },
                { "body", Json { { "b", 1.0 }, { "a", 1e16 }, { "l", Json::array({ 1, "2", nullptr }) } } } },
            "",
            R"({"name": "sendMessage", "msg": {"name": "n", "body": {"b": 1.0, "a": 1e+16, "l": [1, "2", null]}}, "request_id": ""})" },
        { "floats as the program writes them", "sendMessage",
            Json::array({ 1e15, 123456789012345.0, 0.0001, 1e-05, -0.0, 0.1, 1.2345678901234568e+16, 1.5e300 }), "",
            R"({"name": "sendMessage", "msg": [1000000000000000.0, 123456789012345.0, 0.0001, 1e-05, -0.0, 0.1, 1.2345678901234568e+16, 1.5e+300], "request_id": ""})" },
        { "non-finite floats by name", "sendMessage", Json::array({ std::nan(""), HUGE_VAL, -HUGE_VAL }), "",
            R"({"name": "sendMessage", "msg": [NaN, Infinity, -Infinity], "request_id": ""})" },
        { "empty containers", "sendMessage", Json { { "body", Json::object() }, { "ids", Json::array() } }, "",
            R"({"name": "sendMessage", "msg": {"body": {}, "ids": []}, "request_id": ""})" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(broker_frame_text(c.name, c.msg, c.request_id), c.expected) << c.label;
}

TEST(RequestId, NeverRepeatsAcrossThreads)
{
    constexpr int kThreads = 8;
    constexpr int kEach = 2000;
    // The outer vector has its full size before a thread starts and each thread appends only to
    // its own inner vector, so the pushes need no lock.
    std::vector<std::vector<std::int64_t>> drawn(kThreads);
    std::vector<std::thread> threads;
    // The index t is captured by value because the loop changes it while earlier threads still
    // run.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i)
                drawn[static_cast<std::size_t>(t)].push_back(next_request_id());
        });
    // The joins come before drawn is read: until then the threads may still be appending.
    for (auto& thread : threads)
        thread.join();
    // A set drops duplicates, so one repeated id would leave fewer than 8 * 2000 = 16000 entries.
    std::set<std::int64_t> unique;
    for (const auto& ids : drawn)
        unique.insert(ids.begin(), ids.end());
    EXPECT_EQ(unique.size(), static_cast<std::size_t>(kThreads * kEach));
}

} // namespace
} // namespace robo::brokerapi
