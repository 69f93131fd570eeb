/*
 * Checks that a file's bytes come back unaltered and that an empty file differs from an unreadable
 * path.
 */
#include "util/ReadFile.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace robo::test {
namespace {

TEST(ReadFile, GivesTheBytesAsTheyAreAndNothingForWhatIsNoFile)
{
    TempDir dir;
    // The explicit length is needed because the one-argument constructor would stop at the zero
    // byte.
    const std::string bytes("a\r\nb\0c\xEF\xBB\xBF", 8);
    TempDir::write(dir / "f.bin", bytes);
    EXPECT_EQ(read_file(dir / "f.bin"), bytes);
    TempDir::write(dir / "empty", "");
    EXPECT_EQ(read_file(dir / "empty"), std::string());
    EXPECT_FALSE(read_file(dir / "missing").has_value());
    EXPECT_FALSE(read_file(dir.path()).has_value());
}

} // namespace
} // namespace robo::test
