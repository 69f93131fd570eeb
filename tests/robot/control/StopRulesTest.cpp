/*
 * Runs one table of levels through stop_requested_by and stop_summary_cause and checks the cause
 * each returns. The two agree except where the pre-stop-loss flag is set and the loss limit is
 * also reached, so each row holds one expected answer per function.
 */
#include "robot/control/StopRules.h"

#include <gtest/gtest.h>

#include <cmath>

namespace robo {
namespace {

struct StopCase
{
    const char* name;
    // Filled in the order current amount, win limit, loss limit, pre-stop-loss flag; the loss
    // limit carries its minus sign.
    StopLevels levels;
    StopCause scheduler; // stop win, stop loss, pre-stop-loss
    StopCause summary; // stop win, pre-stop-loss, stop loss
};

TEST(StopRules, BothSidesAreRoundedToCentsAndEachTestKeepsItsOrder)
{
    // Limits are inclusive, and a limit of 0 still counts: an amount of 0 meets it at once. The
    // double 2.675 is stored slightly under that value, so it rounds to 2.67 and misses 2.68.
    const StopCase cases[] = {
        { "9.996 rounds up to the win", { Number(9.996), Number(10.0), Number(-10.0), false }, StopCause::StopWin,
            StopCause::StopWin },
        { "9.994 stays below", { Number(9.994), Number(10.0), Number(-10.0), false }, StopCause::None,
            StopCause::None },
        { "exactly the win", { Number(10.0), Number(10), Number(-10), false }, StopCause::StopWin, StopCause::StopWin },
        { "-9.996 rounds down to the loss", { Number(-9.996), Number(10.0), Number(-10.0), false }, StopCause::StopLoss,
            StopCause::StopLoss },
        { "-9.994 stays above", { Number(-9.994), Number(10.0), Number(-10.0), false }, StopCause::None,
            StopCause::None },
        { "2.675 lies below its tie", { Number(2.675), Number(2.68), Number(-2.68), false }, StopCause::None,
            StopCause::None },
        { "-2.675 lies above its tie", { Number(-2.675), Number(2.68), Number(-2.68), false }, StopCause::None,
            StopCause::None },
        { "stop win 0 stops at once", { Number(0), Number(0.0), Number(-10.0), false }, StopCause::StopWin,
            StopCause::StopWin },
        { "stop loss -0.0 stops at once", { Number(0), Number(10.0), Number(-0.0), false }, StopCause::StopLoss,
            StopCause::StopLoss },
        { "pre-stop-loss alone", { Number(-2.0), Number(10.0), Number(-10.0), true }, StopCause::PreStopLoss,
            StopCause::PreStopLoss },
        { "pre-stop-loss at the loss level: named in the summary", { Number(-10.0), Number(10.0), Number(-10.0), true },
            StopCause::StopLoss, StopCause::PreStopLoss },
        { "win beats everything", { Number(12.0), Number(10.0), Number(-10.0), true }, StopCause::StopWin,
            StopCause::StopWin },
    };
    for (const StopCase& c : cases) {
        // EXPECT_EQ lets the loop go on after a mismatch, so the row's name must be attached to
        // tell failures apart.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(stop_requested_by(c.levels), c.scheduler);
        EXPECT_EQ(stop_summary_cause(c.levels), c.summary);
    }
}

} // namespace
} // namespace robo
