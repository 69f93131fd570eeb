/*
 * Checks the table that maps an instrument's name to its type: exact lookup, the full contents in
 * their order, and that changing one object's table leaves others alone.
 */
#include "brokercon/instruments.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

namespace robo {
namespace {

TEST(Instruments, LooksUpTheTypeOfAnExactName)
{
    const instruments table;
    EXPECT_EQ(table.active_type("EURUSD"), "forex");
    EXPECT_EQ(table.active_type("XAUUSD"), "cfd");
    EXPECT_EQ(table.active_type("IBM:US"), "cfd");
    EXPECT_EQ(table.active_type("BTCUSD-L"), "crypto");
    // Wrong case, an added suffix, an empty name and a trailing blank all fail: names are neither
    // trimmed nor folded.
    for (const char* unknown : { "eurusd", "EURUSD-OTC", "", "EURUSD " }) {
        EXPECT_THROW(static_cast<void>(table.active_type(unknown)), std::out_of_range) << unknown;
    }
}

TEST(Instruments, HoldsTheWholeTableInItsOrder)
{
    const instruments table;
    std::map<std::string, int> perType;
    for (const auto& [name, type] : table.instrument) {
        ++perType[type];
    }
    EXPECT_EQ(table.instrument.size(), 318u);
    // The three counts add up to 318, the size checked above. First and last entry pin an order
    // that is not alphabetical.
    EXPECT_EQ(perType, (std::map<std::string, int> { { "forex", 88 }, { "cfd", 209 }, { "crypto", 21 } }));
    EXPECT_EQ(table.instrument.begin()->first, "NZDSEK");
    EXPECT_EQ(std::prev(table.instrument.end())->first, "XRPUSD");
}

TEST(Instruments, EachObjectHasItsOwnCopy)
{
    instruments first;
    const instruments second;
    first.instrument["EURUSD"] = "changed";
    first.instrument.erase("XAUUSD");
    EXPECT_EQ(second.active_type("EURUSD"), "forex");
    EXPECT_EQ(instruments().active_type("XAUUSD"), "cfd");
}

} // namespace
} // namespace robo
