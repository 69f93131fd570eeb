#include "util/DateTime.h"

#include "support/FakeClock.h"

#include <gtest/gtest.h>

namespace robo {
namespace {

TEST(StrToDatetime, ParsesOneOrTwoDigitFieldsAndFourDigitYears)
{
    const auto expected = make_datetime(2099, 10, 5, 9, 5, 0);
    EXPECT_EQ(str_to_datetime("09:05:00 05/10/2099"), expected);
    EXPECT_EQ(str_to_datetime("9:5:0 5/10/2099"), expected);
    EXPECT_EQ(str_to_datetime("29/02/2024", "%d/%m/%Y"), make_datetime(2024, 2, 29));
}

TEST(StrToDatetime, RefusesTextsThatDoNotNameARealTime)
{
    for (const char* bad : {"24:00:00 05/10/2099", "10:10:00 31/02/2099", "10:10 05/10/2099", "10:10:00 05/10/99",
                            "10:60:00 05/10/2099", "10:10:00 29/02/2023", "10:10:00 05/13/2099", "10:10:00 00/10/2099",
                            "10:10:00 05/10/2099 ", "", "100:10:00 05/10/2099", "10:10:00 05/10/0000"}) {
        EXPECT_THROW(str_to_datetime(bad), DateTimeParseError) << bad;
        EXPECT_FALSE(parse_datetime(bad).has_value()) << bad;
    }
}

TEST(FormatDatetime, WritesZeroPaddedFields)
{
    const auto t = make_datetime(2024, 3, 7, 8, 5, 9);
    EXPECT_EQ(format_datetime(t), "08:05:09 07/03/2024");
    EXPECT_EQ(format_datetime(t, "%d-%m-%y"), "07-03-24");
    EXPECT_EQ(format_datetime(t + std::chrono::microseconds{1500}, "%S.%f"), "09.001500");
    EXPECT_EQ(format_datetime(floor_to_minute(t)), "08:05:00 07/03/2024");
    EXPECT_THROW(format_datetime(t, "%Q"), std::invalid_argument);
}

TEST(LocalTime, RoundTripsThroughTheEpochAndTheClock)
{
    const auto t = make_datetime(2026, 12, 17, 11, 30, 0);
    EXPECT_EQ(local_from_epoch(epoch_from_local(t)), t);
    test::FakeClockScope scope(t);
    EXPECT_EQ(local_now(), t);
    scope.clock().sleep_for(std::chrono::seconds(90));
    EXPECT_EQ(local_now(), t + std::chrono::seconds(90));
}

} // namespace
} // namespace robo
