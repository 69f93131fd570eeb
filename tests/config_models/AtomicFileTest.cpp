#include "config_models/AtomicFile.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace robo {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

std::size_t entriesIn(const fs::path& folder)
{
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator{}));
}

TEST(AtomicFile, ReplacesTheWholeContent)
{
    TempDir dir;
    TempDir::write(dir / "a.ini", "old content that is longer than the new one");
    ASSERT_TRUE(write_file_atomically(dir / "a.ini", "new"));
    EXPECT_EQ(TempDir::read(dir / "a.ini"), "new");
    EXPECT_EQ(entriesIn(dir.path()), 1U);
}

TEST(AtomicFile, AFailedReplaceLeavesTheTargetAndNoTemporaryFile)
{
    TempDir dir;
    fs::create_directory(dir / "busy");
    TempDir::write(dir / "busy" / "inside", "kept");
    EXPECT_FALSE(write_file_atomically(dir / "busy", "content"));
    EXPECT_EQ(TempDir::read(dir / "busy" / "inside"), "kept");
    EXPECT_EQ(entriesIn(dir.path()), 1U);

    EXPECT_FALSE(write_file_atomically(dir / "no-such-folder" / "x.ini", "content"));
}

} // namespace
} // namespace robo
