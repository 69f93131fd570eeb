#include "globais/SignalSchedule.h"
#include "util/DateTime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace robo {
namespace {

std::string keyOf(int minute)
{
    return format_datetime(make_datetime(2026, 3, 10, 0, 0, 0) + std::chrono::minutes(minute));
}

// Thousands of slots, as a long MT4 list opens them: lookups, order and the
// slots' own places must hold however many were opened after them.
TEST(SignalScheduleTest, ManySlotsKeepTheirOrderAndTheirPlaces)
{
    SignalSchedule schedule;
    std::vector<std::string> opened;
    std::vector<const SignalSchedule::Slot*> places;
    for (int i = 0; i < 5000; ++i) {
        const std::string key = keyOf(i);
        auto record = std::make_shared<SignalRecord>();
        record->number = i;
        schedule[key].push_back(record);
        opened.push_back(key);
        places.push_back(schedule.find(key));
    }
    ASSERT_EQ(schedule.size(), opened.size());

    // A known key keeps its place and its records; a new one goes to the end.
    schedule[opened[7]].push_back(std::make_shared<SignalRecord>());
    schedule.insert_or_assign(opened[9], { std::make_shared<SignalRecord>() });
    schedule.insert_or_assign("23:59:00 31/12/2026", {});
    opened.push_back("23:59:00 31/12/2026");

    std::size_t at = 0;
    for (const auto& [key, records] : schedule) {
        ASSERT_EQ(key, opened[at]);
        if (at < places.size()) {
            ASSERT_EQ(&records, places[at]) << key;
            ASSERT_EQ(schedule.find(key), places[at]) << key;
        }
        ++at;
    }
    EXPECT_EQ(at, opened.size());
    EXPECT_EQ(schedule.find(opened[7])->size(), 2U);
    EXPECT_EQ(schedule.find(opened[7])->front()->number, 7);
    EXPECT_FALSE(schedule.find(opened[9])->front()->number);
    EXPECT_EQ(schedule.find("10:10:30 10/03/2026"), nullptr);

    schedule = SignalSchedule {};
    EXPECT_TRUE(schedule.empty());
    EXPECT_FALSE(schedule.contains(opened[0]));
}

} // namespace
} // namespace robo
