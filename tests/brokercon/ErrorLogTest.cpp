/*
 * Checks the daily log files: the text of an entry, the file it lands in, the access rights of
 * folder and files, and what happens when writing fails or many threads write at once. Entries go
 * in through BrokerSession::error_log or directly through DailyLog, and the tests read the
 * resulting files back from disk. The log path is relative, so the fixture first moves the process
 * into a temporary folder, and it fixes the clock because both the stamp and the file name come
 * from it.
 */
#include "brokercon/BrokerSession.h"
#include "brokercon/DailyLog.h"

#include "support/FakeClock.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace robo {
namespace {

using test::FakeClockScope;
using test::TempDir;
using test::WorkingDirScope;

// Member order matters: the folder must exist before the process moves into it. Destruction runs
// in reverse, so the working directory scope ends before the folder's does.
class ErrorLogTest : public ::testing::Test
{
protected:
    TempDir dir;
    WorkingDirScope cwd { dir.path() };
    FakeClockScope clock { make_datetime(2020, 10, 5, 14, 5, 3) };

    // Takes the date as the file name has it, day-month-year with two digits each: 5 October 2020
    // is "05-10-20".
    std::string logFile(const std::string& date) const
    {
        return TempDir::read(dir / ("Logs/erro_log_" + date + ".log"));
    }
};

TEST_F(ErrorLogTest, WritesOneStampedLinePerArgumentEvenOfTwoLinesAndKeepsTheFirstEntryWhenTheFolderIsMissing)
{
    // The folder must be absent here, or the test would not show that the first entry creates it
    // and is still written.
    ASSERT_FALSE(std::filesystem::exists(dir / "Logs"));

    EXPECT_TRUE(BrokerSession::error_log(
        "EURUSD", FacadeJson { { "digital", true }, { "turbo", false }, { "binary", false } }));
    EXPECT_TRUE(BrokerSession::error_log(std::runtime_error("falhou"), "--payout"));
    // The line break inside the text is written as a backslash and an n, which keeps one entry on
    // one line. The tuple counts as a single argument and gets a single line.
    EXPECT_TRUE(BrokerSession::error_log(LogValue::tuple({ 87, 0 }), "duas\nlinhas", nullptr));

    EXPECT_EQ(logFile("05-10-20"),
        "[14:05:03 Dia: 05/10/20] - EURUSD\n"
        "[14:05:03 Dia: 05/10/20] - {'digital': True, 'turbo': False, 'binary': False}\n"
        "[14:05:03 Dia: 05/10/20] - falhou\n"
        "[14:05:03 Dia: 05/10/20] - --payout\n"
        "[14:05:03 Dia: 05/10/20] - (87, 0)\n"
        "[14:05:03 Dia: 05/10/20] - duas\\nlinhas\n"
        "[14:05:03 Dia: 05/10/20] - None\n");
}

// The trades are the account's own: the folder and its files are made for the
// owner alone, whatever the umask.
TEST_F(ErrorLogTest, TheLogFolderAndItsFilesAreTheOwnersAlone)
{
    // With a umask of zero nothing is masked away, so the modes found are the ones the log itself
    // asks for. The umask belongs to the whole process and is put back before the assertion, which
    // would leave the test early on failure.
    const mode_t before = ::umask(0);
    const bool written = DailyLog("log_").append("x");
    ::umask(before);
    ASSERT_TRUE(written);
    // Keeps only the read, write and execute bits; a set-group-ID bit the folder may inherit from
    // its parent would otherwise break the comparison.
    const auto access = [](const std::filesystem::path& path) {
        return std::filesystem::status(path).permissions() & std::filesystem::perms::all;
    };
    EXPECT_EQ(access(dir / "Logs"), std::filesystem::perms::owner_all);
    EXPECT_EQ(access(dir / "Logs/log_05-10-20.log"),
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// An earlier version left the folder and the day's logs open to all; the next
// entry makes them the owner's again, and the folder's other files stay as they were.
TEST_F(ErrorLogTest, AFolderAndLogsLeftOpenToAllAreMadeTheOwnersAloneOnTheNextEntry)
{
    using std::filesystem::perms;
    const auto access
        = [](const std::filesystem::path& path) { return std::filesystem::status(path).permissions() & perms::all; };
    const perms openToAll = perms::owner_read | perms::owner_write | perms::group_read | perms::others_read;
    std::filesystem::create_directory(dir / "Logs");
    // Set explicitly, since the mode given by create_directory depends on the umask.
    std::filesystem::permissions(dir / "Logs",
        perms::owner_all | perms::group_read | perms::group_exec | perms::others_read | perms::others_exec);
    struct Case
    {
        std::string file;
        std::function<bool()> write;
    };
    const std::vector<Case> cases {
        { "Logs/log_05-10-20.log", [] { return DailyLog("log_").append("x"); } },
        { "Logs/erro_log_05-10-20.log", [] { return BrokerSession::error_log("x"); } },
    };
    // The first row finds the folder open and tightens it; the second finds it already tight and
    // has only its own file left to change.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TempDir::write(dir / c.file, "antes\n");
        std::filesystem::permissions(dir / c.file, openToAll);
        // Makes sure the file really starts out open, without which the check after the write
        // would prove nothing.
        ASSERT_EQ(access(dir / c.file), openToAll);

        ASSERT_TRUE(c.write());

        EXPECT_EQ(access(dir / "Logs"), perms::owner_all);
        EXPECT_EQ(access(dir / c.file), perms::owner_read | perms::owner_write);
        // The old line is still in front: the rights are changed on the existing file and the
        // entry is appended, not written to a fresh one.
        EXPECT_TRUE(TempDir::read(dir / c.file).starts_with("antes\n[14:05:03 Dia: 05/10/20] - x\n"));
    }
    TempDir::write(dir / "Logs/anotacoes.txt", "minhas\n");
    std::filesystem::permissions(dir / "Logs/anotacoes.txt", openToAll);
    ASSERT_TRUE(DailyLog("log_").append("y"));
    EXPECT_EQ(access(dir / "Logs/anotacoes.txt"), openToAll);
}

// A folder the user linked elsewhere is written through and left as it is.
TEST_F(ErrorLogTest, ALinkedLogFolderIsWrittenThroughAndLeftAsItIs)
{
    using std::filesystem::perms;
    const std::filesystem::path elsewhere = dir / "outro";
    std::filesystem::create_directory(elsewhere);
    // Group access on the target differs from what the log gives its own folder, so any change
    // made through the link would show.
    std::filesystem::permissions(elsewhere, perms::owner_all | perms::group_read | perms::group_exec);
    std::filesystem::create_directory_symlink(elsewhere, dir / "Logs");

    ASSERT_TRUE(DailyLog("log_").append("x"));

    EXPECT_EQ(std::filesystem::status(elsewhere).permissions() & perms::all,
        perms::owner_all | perms::group_read | perms::group_exec);
    EXPECT_EQ(TempDir::read(elsewhere / "log_05-10-20.log"), "[14:05:03 Dia: 05/10/20] - x\n");
}

TEST_F(ErrorLogTest, AnEntryAfterMidnightGoesToTheNewDaysFile)
{
    // A temporary fake clock turns the local date into the instant the running clock is set to.
    // Two seconds later it is 00:00:01 on the 6th, and both stamp and file name must follow, so
    // the date has to be taken anew for each entry.
    clock.clock().set(test::FakeClock::at_local(make_datetime(2020, 10, 5, 23, 59, 59))->now());
    BrokerSession::error_log("antes");
    clock.clock().advance(std::chrono::seconds(2));
    BrokerSession::error_log("depois");

    EXPECT_EQ(logFile("05-10-20"), "[23:59:59 Dia: 05/10/20] - antes\n");
    EXPECT_EQ(logFile("06-10-20"), "[00:00:01 Dia: 06/10/20] - depois\n");
}

TEST_F(ErrorLogTest, AnUnwritableFolderIsReportedWithoutThrowing)
{
    // A plain file in the folder's place blocks its creation even for root, whom permission bits
    // would not stop.
    TempDir::write(dir / "Logs", "not a folder");
    EXPECT_FALSE(BrokerSession::error_log("perdido", "também"));
    EXPECT_FALSE(DailyLog("log_").append("x"));
}

// Workers write their order lines at the same moment: every entry arrives
// whole, on its own line, none lost.
TEST_F(ErrorLogTest, EntriesOfManyThreadsAtOnceNeverMix)
{
    constexpr int kThreads = 8;
    constexpr int kEntries = 200;
    const DailyLog log("log_");
    // Long entries make an overlap of two writes easier to notice.
    const std::string filler(300, 'x');
    // Creates folder and file before the threads start, so they compete only in appending.
    ASSERT_TRUE(log.append("primeira"));
    std::vector<std::thread> writers;
    for (int w = 0; w < kThreads; ++w) {
        // The thread number is captured by value because the loop changes it; the rest is shared
        // by reference and outlives the threads, which are joined below.
        writers.emplace_back([&, w] {
            for (int i = 0; i < kEntries; ++i) {
                log.append("t" + std::to_string(w) + " " + filler + " " + std::to_string(i));
            }
        });
    }
    for (auto& writer : writers) {
        writer.join();
    }
    std::istringstream lines(TempDir::read(dir / "Logs/log_05-10-20.log"));
    std::map<int, int> nextOf;
    std::string line;
    int count = 0;
    // Skips the single line written before the threads started.
    ASSERT_TRUE(std::getline(lines, line));
    while (std::getline(lines, line)) {
        int w = -1;
        int i = -1;
        char rest[2] = {};
        const std::string head = "[14:05:03 Dia: 05/10/20] - t";
        ASSERT_EQ(line.rfind(head, 0), 0U) << line;
        // The filler must follow the thread number directly and unbroken; a foreign piece inside
        // it would make the search fail.
        ASSERT_EQ(line.find(filler), line.find(' ', head.size()) + 1) << line;
        ASSERT_EQ(std::sscanf(line.c_str() + head.size(), "%d", &w), 1) << line;
        // The extra one-character field must stay unread: a result of 2 would mean that something
        // follows the entry number, such as the start of another entry.
        ASSERT_EQ(std::sscanf(line.c_str() + line.rfind(' '), " %d%1s", &i, rest), 1) << line;
        // A thread's counter starts at 0 on first use, so its entries must read 0, 1, 2 and so on.
        // Together with the total of 8 * 200 = 1600, this rules out lost and doubled entries.
        EXPECT_EQ(i, nextOf[w]++) << "entries of one thread stay in order";
        ++count;
    }
    EXPECT_EQ(count, kThreads * kEntries);
}

} // namespace
} // namespace robo
