#include "config_models/AtomicFile.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace robo {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

std::size_t entriesIn(const fs::path& folder)
{
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator {}));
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

fs::perms accessOf(const fs::path& path)
{
    return fs::status(path).permissions() & fs::perms::all;
}

// Config.ini holds the account's e-mail: readable by its owner alone, however
// loose the umask, and also when it replaces a file that was open to all.
TEST(AtomicFile, TheWrittenFileIsTheOwnersAlone)
{
    TempDir dir;
    TempDir::write(dir / "Config.ini", "old");
    fs::permissions(dir / "Config.ini", fs::perms::all);
    const mode_t before = ::umask(0);
    const bool written = write_file_atomically(dir / "Config.ini", "new");
    ::umask(before);
    ASSERT_TRUE(written);
    EXPECT_EQ(accessOf(dir / "Config.ini"), fs::perms::owner_read | fs::perms::owner_write);
}

// A write killed half-way leaves "<name>.tmp-<pid>-<n>": the next write (or a
// start, which calls the cleanup itself) removes those of dead writers, and
// nothing else: not another file's, not a look-alike, not a live writer's.
TEST(AtomicFile, TheNextWriteRemovesTheLeftoversOfDeadWritersOnly)
{
    TempDir dir;
    // Past the largest process id Linux hands out, so no process has it.
    const std::string dead = "Config.ini.tmp-99999999-3";
    const std::string live = "Config.ini.tmp-" + std::to_string(::getppid()) + "-0";
    const std::vector<std::string> kept = { live, "Other.ini.tmp-99999999-3", "Config.ini.tmp-x-3",
        "Config.ini.tmp-99999999-", "Config.ini.bak", "Config.ini.tmp-99999999-3.txt" };
    TempDir::write(dir / dead, "half");
    for (const auto& name : kept) {
        TempDir::write(dir / name, "keep");
    }
    ASSERT_TRUE(write_file_atomically(dir / "Config.ini", "new"));
    EXPECT_FALSE(fs::exists(dir / dead));
    for (const auto& name : kept) {
        EXPECT_TRUE(fs::exists(dir / name)) << name;
    }

    TempDir::write(dir / dead, "half");
    remove_leftover_temporaries(dir / "Config.ini");
    EXPECT_FALSE(fs::exists(dir / dead));
    EXPECT_EQ(entriesIn(dir.path()), kept.size() + 1);
}

} // namespace
} // namespace robo
