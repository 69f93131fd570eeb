#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

// Local-time conversions in the tests must not depend on the machine's zone.
int main(int argc, char** argv)
{
    setenv("TZ", "UTC", 1);
    tzset();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
