/*
 * Runs the calendar reader against a local HTTPS server and looks at three results: the NewsPass
 * returned, the snapshot on the NewsBoard and the lines in erros.txt. The reader finds its address
 * and certificate authority through files in the working directory, so the fixture moves there and
 * the tests change those files to provoke failures. read_calendar_once makes a single pass;
 * getNoticias starts repeated reading that goes on while the returned object lives. Time comes
 * from the fake clock, which fixes both the weekday and the gaps between reads.
 */
#include "modulos/WebNoticias.h"

#include "CalendarFixture.h"
#include "brokersim/SimBroker.h"
#include "modulos/CalendarFetch.h"
#include "support/FakeClock.h"
#include "support/TempDir.h"
#include "util/DateTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>

#include <sys/stat.h>

namespace robo {
namespace {

using test::FakeClockScope;
using test::TempDir;
using test::WorkingDirScope;

// Wednesday 10 June 2026.
const LocalDateTime kWednesday = make_datetime(2026, 6, 10, 9, 0, 0);
const std::chrono::year_month_day kWednesdayDate { std::chrono::year { 2026 }, std::chrono::June,
    std::chrono::day { 10 } };

// The calendar page served by the simulated broker over its test CA, with
// "Servidores.ini" and "cacert.pem" in the working directory.
class CalendarReader : public ::testing::Test
{
protected:
    // The members are built in the order of their declaration, not of this list: dir has to come
    // before workingDir and sim, which both take its path.
    CalendarReader()
        : clock(kWednesday)
        , workingDir(dir.path())
        , sim(sim::SimOptions { dir.path() })
    {
    }

    void SetUp() override
    {
        // Records target, time and agent of each request under the mutex, because getNoticias
        // makes its requests while the test is polling. Queued statuses are used up first; after
        // that each request gets the plain status.
        sim.add_http_route("GET", "/calendario", [this](const sim::HttpRequest& request) {
            std::lock_guard lock(mutex);
            targets.push_back(request.target);
            times.push_back(Clock::instance().now());
            sim::HttpReply reply = sim::make_reply(statuses.empty() ? status : statuses.front(), page);
            if (!statuses.empty()) {
                statuses.erase(statuses.begin());
            }
            agents.push_back(request.header("user-agent"));
            reply.content_type = "text/html; charset=utf-8";
            return reply;
        });
        sim.start();
        // Written after start(), since the address contains the port of the running server.
        TempDir::write(dir / "Servidores.ini",
            "[SERVIDORES]\ncalendario=https://127.0.0.1:" + std::to_string(sim.port()) + "/calendario\n");
    }

    // A missing file reads as an empty string, so "" means that no error was written.
    std::string errors() const
    {
        return std::filesystem::exists(dir / "erros.txt") ? TempDir::read(dir / "erros.txt") : std::string();
    }

    std::size_t requests()
    {
        std::lock_guard lock(mutex);
        return targets.size();
    }

    FakeClockScope clock;
    TempDir dir;
    WorkingDirScope workingDir;
    sim::SimBroker sim;
    NewsBoard board;

    std::mutex mutex;
    // Used for every request once statuses is empty.
    int status = 200;
    std::vector<int> statuses; // answered first, one per request
    std::vector<Clock::WallTime> times;
    std::string page = test::kCalendarPage;
    std::vector<std::string> targets;
    std::vector<std::string> agents;
};

TEST_F(CalendarReader, PublishesTheDaysEventsWithTodaysDate)
{
    EXPECT_EQ(read_calendar_once(board), NewsPass::Read);
    const auto news = board.snapshot();
    ASSERT_EQ(news->noticias.size(), 3u);
    EXPECT_EQ(news->noticias[0], Noticia("08:30", "USD", "Payroll (Jun)"));
    EXPECT_EQ(news->dianoticias, kWednesdayDate);
    EXPECT_EQ(errors(), "");
    ASSERT_EQ(targets.size(), 1u);
    // The reader appends its own query to the configured address, which holds just the path.
    EXPECT_EQ(targets[0], std::string("/calendario?") + kCalendarQuery);
    EXPECT_EQ(agents[0], "Mozilla");
}

TEST_F(CalendarReader, EmptiesTheListOnAnotherStatusAndKeepsItOnAFailedRead)
{
    ASSERT_EQ(read_calendar_once(board), NewsPass::Read);
    const auto good = board.snapshot();

    // A page without the event table fails the pass but leaves the board as it was.
    page = "<html><body><p>manutenção</p></body></html>";
    EXPECT_EQ(read_calendar_once(board), NewsPass::Failed);
    EXPECT_EQ(board.snapshot(), good);

    // The good page is put back so that the status is the only cause. Another status also fails
    // the pass, yet it replaces the list with an empty one that carries the current date.
    page = test::kCalendarPage;
    status = 404;
    EXPECT_EQ(read_calendar_once(board), NewsPass::Failed);
    EXPECT_TRUE(board.snapshot()->noticias.empty());
    EXPECT_EQ(board.snapshot()->dianoticias, kWednesdayDate);

    EXPECT_EQ(errors(),
        "Noticias: a página do calendário não tem a tabela de eventos\n"
        "Noticias: o calendário respondeu com o código 404\n");
}

TEST_F(CalendarReader, RefusesAPeerItCannotVerify)
{
    ASSERT_EQ(read_calendar_once(board), NewsPass::Read);
    const auto good = board.snapshot();
    // Another authority's certificate in place of the test CA.
    std::filesystem::remove(dir / "cacert.pem");
    {
        sim::SimBroker other(sim::SimOptions { dir.path() / "other" });
        std::filesystem::create_directories(dir.path() / "other");
        other.start();
        // copy_file without options refuses an existing target, which is why the old cacert.pem
        // was removed first. Only this file is needed from the second server, so it can end with
        // the block.
        std::filesystem::copy_file(other.ca_file(), dir / "cacert.pem");
    }
    EXPECT_EQ(read_calendar_once(board), NewsPass::Failed);
    EXPECT_EQ(board.snapshot(), good);
    // The count stays at the one good read: the connection was refused before a request reached
    // the route.
    EXPECT_EQ(requests(), 1u);
    EXPECT_TRUE(errors().starts_with("Noticias: falha ao ler o calendário: ")) << errors();
}

TEST_F(CalendarReader, ReportsAMissingAddressOrAPeerThatIsGone)
{
    std::filesystem::remove(dir / "Servidores.ini");
    // A missing setting has its own result, apart from Failed, which stands for an address that
    // was tried or rejected.
    EXPECT_EQ(read_calendar_once(board), NewsPass::NotConfigured);
    EXPECT_TRUE(errors().starts_with("Noticias: endereço do calendário não configurado")) << errors();

    // Plain HTTP is never used, even when the setting asks for it.
    TempDir::write(dir / "Servidores.ini",
        "[SERVIDORES]\ncalendario=http://127.0.0.1:" + std::to_string(sim.port()) + "/calendario\n");
    EXPECT_EQ(read_calendar_once(board), NewsPass::Failed);
    // The server saw nothing, so the http address was turned down without a request to the route.
    EXPECT_EQ(requests(), 0u);

    TempDir::write(dir / "Servidores.ini",
        "[SERVIDORES]\ncalendario=https://127.0.0.1:" + std::to_string(sim.port()) + "/calendario\n");
    // The address is valid again here, so the failure comes from the stopped server alone.
    sim.stop();
    EXPECT_EQ(read_calendar_once(board), NewsPass::Failed);
    EXPECT_TRUE(board.snapshot()->noticias.empty());
}

TEST_F(CalendarReader, WritesItsErrorsOneALineToAFileOfTheOwnerAlone)
{
    std::filesystem::remove(dir / "Servidores.ini");
    // With a umask of 0 nothing is masked out, so the owner-only mode checked below must be
    // requested by the writer itself. The mask belongs to the whole process and is therefore
    // restored right after the call.
    const mode_t before = ::umask(0);
    EXPECT_EQ(read_calendar_once(board), NewsPass::NotConfigured);
    ::umask(before);
    EXPECT_EQ(read_calendar_once(board), NewsPass::NotConfigured);
    EXPECT_EQ(std::filesystem::status(dir / "erros.txt").permissions() & std::filesystem::perms::all,
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const std::string line
        = "Noticias: endereço do calendário não configurado (chave calendario de [SERVIDORES] em Servidores.ini)\n";
    // The second pass appends to the file instead of replacing it.
    EXPECT_EQ(errors(), line + line);
}

TEST_F(CalendarReader, StartsReadingAtOnceOnAWeekday)
{
    {
        auto reader = getNoticias(board);
        ASSERT_TRUE(reader.has_value());
        ASSERT_TRUE(sim.wait_until([&] { return requests() >= 1; }, std::chrono::seconds { 20 }));
        // A request is recorded before its answer has been parsed, so the list needs a wait of its
        // own.
        ASSERT_TRUE(sim.wait_until([&] { return !board.snapshot()->noticias.empty(); }, std::chrono::seconds { 20 }));
    }
    EXPECT_EQ(board.snapshot()->noticias.size(), 3u);
}

TEST_F(CalendarReader, ReadsAgainSoonerAfterAFailedRead)
{
    // The first read fails with 404, the second succeeds, and the third gets the default status
    // 200.
    statuses = { 404, 200 };
    {
        auto reader = getNoticias(board);
        ASSERT_TRUE(reader.has_value());
        ASSERT_TRUE(sim.wait_until([&] { return requests() >= 3; }, std::chrono::seconds { 20 }));
    }
    std::lock_guard lock(mutex);
    // The times come from the fake clock, so the gaps can be compared exactly: the short interval
    // follows the failure and the normal one the success.
    EXPECT_EQ(times[1] - times[0], kNewsRetryInterval);
    EXPECT_EQ(times[2] - times[1], kNewsInterval);
}

TEST(GetNoticias, StartsNothingAtTheWeekend)
{
    NewsBoard board;
    // 13 and 14 June 2026 are a Saturday and a Sunday. No reader is returned, so the test needs
    // neither server nor settings file.
    for (const LocalDateTime day : { make_datetime(2026, 6, 13, 9, 0, 0), make_datetime(2026, 6, 14, 23, 0, 0) }) {
        FakeClockScope clock(day);
        EXPECT_FALSE(getNoticias(board).has_value());
    }
    EXPECT_TRUE(board.snapshot()->noticias.empty());
}

} // namespace
} // namespace robo
