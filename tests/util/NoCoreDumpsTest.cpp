#include "util/NoCoreDumps.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <sys/prctl.h>
#include <sys/resource.h>

namespace robo {
namespace {

// Run in a child of its own: the test process keeps its own settings.
TEST(NoCoreDumpsDeathTest, TheProcessAsksForNoCoreDumpAndIsNotDumpable)
{
    EXPECT_EXIT(
        {
            const bool asked = forbid_core_dumps();
            rlimit core {};
            getrlimit(RLIMIT_CORE, &core);
            const bool none = asked && core.rlim_cur == 0 && core.rlim_max == 0 && prctl(PR_GET_DUMPABLE) == 0;
            std::_Exit(none ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace robo
