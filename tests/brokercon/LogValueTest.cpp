#include "brokercon/LogValue.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace robo {
namespace {

TEST(LogValue, PrintsEachKindOfArgument)
{
    const struct
    {
        LogValue value;
        const char* printed;
    } cases[] = {
        { "EURUSD", "EURUSD" }, // a text stands bare
        { std::string("linha 1\nlinha 2"), "linha 1\nlinha 2" },
        { std::string_view("Número: 3"), "Número: 3" },
        { 5, "5" },
        { -12, "-12" },
        { 1.0, "1.0" },
        { 0.87, "0.87" },
        { -12.5, "-12.5" },
        { 1e-05, "1e-05" },
        { 1e16, "1e+16" },
        { true, "True" },
        { false, "False" },
        { nullptr, "None" },
        { std::nullopt, "None" },
        { Number(0), "0" },
        { Number(0.0), "0.0" },
        { std::runtime_error("conexão perdida"), "conexão perdida" },
        { FacadeJson::array({ "D", "B" }), "['D', 'B']" },
        { FacadeJson::array(), "[]" },
        { FacadeJson { { "digital", true }, { "turbo", false }, { "binary", nullptr } },
            "{'digital': True, 'turbo': False, 'binary': None}" },
        { FacadeJson { { "z", 1 }, { "a", FacadeJson::array({ 1.5, "x" }) }, { "m", FacadeJson::object() } },
            "{'z': 1, 'a': [1.5, 'x'], 'm': {}}" },
        { LogValue::tuple({ 87, 85 }), "(87, 85)" },
        { LogValue::tuple({ 5 }), "(5,)" },
        { LogValue::tuple({ 0, 0.0 }), "(0, 0.0)" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.str(), c.printed);
    }
}

TEST(LogValue, QuotesAndEscapesTextsInsideContainers)
{
    const struct
    {
        const char* text;
        const char* printed;
    } cases[] = {
        { "D", "'D'" }, { "", "''" }, { "it's", "\"it's\"" }, // a single quote alone switches the quotes
        { "a'b\"c", "'a\\'b\"c'" }, // both present: single quotes, escaped
        { "say \"hi\"", "'say \"hi\"'" }, { "a\\b", "'a\\\\b'" }, { "a\nb\r\tc", "'a\\nb\\r\\tc'" },
        { "\x01\x1f\x7f", "'\\x01\\x1f\\x7f'" },
        { "Número ação", "'Número ação'" }, // accented letters print as they are
        { "a\u00a0b", "'a\\xa0b'" }, // no-break space does not print
        { "a\u2028b", "'a\\u2028b'" }, { "a\u200bb", "'a\\u200bb'" }, { "\xf0\x9f\x93\x88", "'\xf0\x9f\x93\x88'" },
        { "\xff", "'\\xff'" }, // a stray byte is shown, not dropped
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LogValue(FacadeJson::array({ c.text })).str(), std::string("[") + c.printed + "]") << c.text;
        EXPECT_EQ(quoted_text(c.text), c.printed) << c.text;
    }
}

// An order's record may carry the broker's refusal text: the entry shows its first 300
// characters, so a refusal of a megabyte logs no megabyte.
TEST(LogValue, CutsALongTextInsideAContainer)
{
    FacadeJson record = FacadeJson::object();
    record["check"] = false;
    record["id_number"] = "recusada\n" + std::string(std::size_t { 1 } << 20, 'x');
    EXPECT_EQ(LogValue(record).str(),
        "{'check': False, 'id_number': 'recusada\\n" + std::string(290, 'x') + "… (+1048286 bytes)'}");
}

TEST(LogValue, QuotesMapKeysLikeTexts)
{
    EXPECT_EQ(LogValue(FacadeJson { { "it's", "v" } }).str(), "{\"it's\": 'v'}");
}

} // namespace
} // namespace robo
