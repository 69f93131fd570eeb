/*
 * Checks the text of the status line, which puts the local time beside the broker's last known
 * time, given as epoch seconds or as no value at all.
 */
#include "robot/control/RunScheduler.h"

#include "util/DateTime.h"

#include <gtest/gtest.h>

#include <optional>

namespace robo::test {
namespace {

TEST(StatusLine, ShowsTheBrokersLastKnownTimeOrDashesBeforeAny)
{
    const LocalDateTime local = make_datetime(2026, 3, 10, 10, 3, 30);
    const struct
    {
        const char* name;
        std::optional<double> broker;
        const char* shown;
    } cases[] = {
        { "no broker time yet", std::nullopt, "Hora: 10:03:30 | Corretora: --:--:--" },
        { "the broker's own time", epoch_from_local(make_datetime(2026, 3, 10, 10, 3, 28)),
            "Hora: 10:03:30 | Corretora: 10:03:28" },
        { "fraction dropped", epoch_from_local(make_datetime(2026, 3, 10, 9, 59, 59)) + 0.999,
            "Hora: 10:03:30 | Corretora: 09:59:59" },
    };
    // The broker's fraction is cut and not rounded: 09:59:59 plus 0.999 s still shows 09:59:59,
    // where rounding would show 10:00:00.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(status_line(local, c.broker), c.shown);
    }
}

} // namespace
} // namespace robo::test
