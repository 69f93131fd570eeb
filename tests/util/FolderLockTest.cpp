#include "util/FolderLock.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace robo::test {
namespace {

namespace fs = std::filesystem;

// One robot holds the folder; a second one, whatever sits at the claim file's
// place, is refused until the first lets go.
void expect_one_claim_at_a_time(const fs::path& dir)
{
    FolderLock::Taken first = FolderLock::take(dir);
    ASSERT_TRUE(first.lock);
    EXPECT_FALSE(first.held_elsewhere);

    const FolderLock::Taken second = FolderLock::take(dir);
    EXPECT_FALSE(second.lock);
    EXPECT_TRUE(second.held_elsewhere);

    first.lock.reset(); // the first robot ended
    EXPECT_TRUE(FolderLock::take(dir).lock);
}

TEST(FolderLock, TheClaimHoldsWhereverItsFileCannotBeMade)
{
    struct Case
    {
        const char* name;
        std::function<void(const fs::path& dir, const fs::path& outside)> place;
    };
    const Case cases[] = {
        { "nothing in its place", [](const fs::path&, const fs::path&) {} },
        { "a folder in its place",
            [](const fs::path& dir, const fs::path&) { fs::create_directory(dir / ".robo.lock"); } },
        { "a dangling link in its place",
            [](const fs::path& dir, const fs::path& outside) {
                fs::create_symlink(outside / "criado", dir / ".robo.lock");
            } },
        { "a link to a file elsewhere",
            [](const fs::path& dir, const fs::path& outside) {
                TempDir::write(outside / "alheio", "conteúdo");
                fs::create_symlink(outside / "alheio", dir / ".robo.lock");
            } },
        { "a FIFO in its place",
            [](const fs::path& dir, const fs::path&) { ASSERT_EQ(::mkfifo((dir / ".robo.lock").c_str(), 0600), 0); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        TempDir outside;
        c.place(dir.path(), outside.path());
        expect_one_claim_at_a_time(dir.path());
        // A link is never followed: nothing is made, locked or changed elsewhere.
        EXPECT_FALSE(fs::exists(outside / "criado"));
        if (fs::exists(outside / "alheio")) {
            EXPECT_EQ(TempDir::read(outside / "alheio"), "conteúdo");
            const int fd = ::open((outside / "alheio").c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            FolderLock::Taken held = FolderLock::take(dir.path());
            EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0) << "the link's target is not locked";
            ::close(fd);
        }
    }
}

// A superuser writes in any folder, so only another user meets a read-only one.
TEST(FolderLock, AFolderTheRobotMayNotWriteIsClaimedAllTheSame)
{
    if (::geteuid() == 0) {
        GTEST_SKIP() << "the superuser writes in a read-only folder";
    }
    TempDir dir;
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
    expect_one_claim_at_a_time(dir.path());
    EXPECT_FALSE(fs::exists(dir / ".robo.lock"));
    fs::permissions(dir.path(), fs::perms::owner_all);
}

// A robot of an earlier version claims the folder through the file alone.
TEST(FolderLock, AClaimOnTheFileAloneIsHeldElsewhere)
{
    TempDir dir;
    TempDir::write(dir / ".robo.lock", "");
    const int earlier = ::open((dir / ".robo.lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(earlier, 0);
    ASSERT_EQ(::flock(earlier, LOCK_EX | LOCK_NB), 0);

    const FolderLock::Taken taken = FolderLock::take(dir.path());
    EXPECT_FALSE(taken.lock);
    EXPECT_TRUE(taken.held_elsewhere);

    ::close(earlier);
    FolderLock::Taken after = FolderLock::take(dir.path());
    ASSERT_TRUE(after.lock);
    // The file is locked too while the claim is held, so an earlier robot is refused.
    const int again = ::open((dir / ".robo.lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(again, 0);
    EXPECT_NE(::flock(again, LOCK_EX | LOCK_NB), 0);
    ::close(again);
}

} // namespace
} // namespace robo::test
