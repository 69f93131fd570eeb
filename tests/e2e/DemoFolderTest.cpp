/*
 * Checks the demo's signal schedule and the folder prepared from it. The first tests fix when the
 * first signal may fall after a given moment, then write the signals in both list layouts and
 * parse them back. The folder tests fill a DemoFolderPlan, run prepare_demo_folder on it, and read
 * the results through the same settings and configuration loaders the robot uses. Last come plans
 * that cannot be carried out, which must come back with ok false. Times are passed in or come from
 * a fake clock, so no result depends on when the tests run.
 */
#include "demo/DemoFolder.h"

#include "config_models/ConfigFile.h"
#include "config_models/ConfigStore.h"
#include "modulos/LoadList.h"
#include "util/ServerSettings.h"
#include "util/Text.h"

#include "support/FakeClock.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace robo::demo::test {
namespace {

using namespace std::chrono;
using robo::test::TempDir;

// Flattens parsed records to one string per signal, so that a whole list compares in a single
// EXPECT_EQ. The direction is upper-cased here because the overload for DemoSignal prints its own
// as it stands; without that, a difference in case alone would fail the comparison.
std::vector<std::string> times_of(const std::vector<SignalRecordPtr>& records)
{
    std::vector<std::string> out;
    for (const auto& r : records) {
        out.push_back(r->datetime + " " + r->par + " " + to_upper(r->direcao) + " " + std::to_string(r->timeframe));
    }
    return out;
}

// Must build exactly the same text as the overload for records: date and time, par, direction,
// then minutes, each separated by one space. A change to one format has to be made in the other.
std::vector<std::string> times_of(const std::vector<DemoSignal>& signals)
{
    std::vector<std::string> out;
    for (const auto& s : signals) {
        out.push_back(format_datetime(s.when) + " " + s.par + " " + s.direcao + " " + std::to_string(s.expiracao));
    }
    return out;
}

// The run cancels every minute beginning within 60 s of its start and needs a
// few seconds to get there, so the first signal keeps a margin past that bound.
TEST(DemoSignals, FirstSignalIsTheEarliestMinuteARunStartedNowStillTrades)
{
    struct Case
    {
        int second;
        int first_minute;
    };
    // The cases sit on both sides of the point where the minute changes. From 10:00:39 to 10:02:00
    // is 81 s, just over the 80 s required, so minute 2 still serves. From 10:00:40 it is exactly
    // 80 s, which is not enough, so the first signal moves to minute 3.
    for (const Case c : { Case { 0, 2 }, Case { 30, 2 }, Case { 39, 2 }, Case { 40, 3 }, Case { 59, 3 } }) {
        SCOPED_TRACE(c.second);
        const LocalDateTime now = make_datetime(2026, 6, 12, 10, 0, c.second);
        const auto signals = demo_signals(now, 5);
        ASSERT_EQ(signals.size(), 5u);
        EXPECT_EQ(signals[0].when, make_datetime(2026, 6, 12, 10, c.first_minute));
        EXPECT_GT(signals[0].when - now, seconds(80));
        for (std::size_t i = 1; i < signals.size(); ++i) {
            EXPECT_EQ(signals[i].when - signals[i - 1].when, minutes(1));
            // Only neighbouring signals are compared, so a par may come back later in a longer
            // list.
            EXPECT_NE(signals[i].par, signals[i - 1].par);
        }
    }
}

// A person at the screen reads the prompt, types the password and presses
// Iniciar: the first signal is still traded when that takes 90 s.
TEST(DemoSignals, APersonAtTheScreenHasNinetySecondsToPressIniciar)
{
    struct Case
    {
        int second;
        int first_minute;
    };
    // The 90 s wait is added to the usual 80 s, so the first signal must be more than 170 s away.
    // From 10:00:09 to 10:03:00 is 171 s and passes; from 10:00:10 it is exactly 170 s, so the
    // signal moves to 10:04.
    for (const Case c : { Case { 0, 3 }, Case { 9, 3 }, Case { 10, 4 }, Case { 30, 4 }, Case { 59, 4 } }) {
        SCOPED_TRACE(c.second);
        const LocalDateTime now = make_datetime(2026, 6, 12, 10, 0, c.second);
        const auto signals = demo_signals(now, 3, seconds(90));
        ASSERT_EQ(signals.size(), 3u);
        EXPECT_EQ(signals[0].when, make_datetime(2026, 6, 12, 10, c.first_minute));
        // Iniciar 90 s after the prompt, 20 s to log in, and the run keeps the minutes past its first 60 s.
        EXPECT_GT(signals[0].when - now, seconds(90 + 20 + 60));
        EXPECT_EQ(signals[2].when - signals[0].when, minutes(2));
    }
    EXPECT_EQ(kPersonAtScreen, seconds(90));
}

// What the demo writes, the robot's own list readers read back unchanged.
TEST(DemoSignals, BothListLayoutsReadBackAsTheSameSignals)
{
    // With the clock at 23:50:10 the three signals fall at 23:52, 23:53 and 23:54. All stay on the
    // 12th, the day handed to the standard parser below; a start closer to midnight would spill
    // into the 13th and the dates would no longer agree.
    robo::test::FakeClockScope today(make_datetime(2026, 6, 12, 23, 50, 10));
    const auto signals = demo_signals(local_now(), 3);
    const auto standard = parse_standard_list(standard_list_text(signals), 12);
    ASSERT_TRUE(standard.has_value());
    EXPECT_EQ(times_of(*standard), times_of(signals));
    EXPECT_EQ(times_of(parse_mt4_list(mt4_list_text(signals))), times_of(signals));
}

TEST(DemoFolder, HoldsEverythingARunNeedsAndAConfigurationTheRobotAccepts)
{
    TempDir dir;
    TempDir::write(dir / "ca.pem", "-----BEGIN CERTIFICATE-----\n");
    DemoFolderPlan plan;
    plan.dir = dir / "robo";
    plan.broker_host = "127.0.0.1:4433";
    plan.ca_file = dir / "ca.pem";
    plan.email = "demo@example.com";
    plan.layout = DemoLayout::Mt4;
    // The 9th chosen here comes back twice below: as the day in the names of the served lists and
    // as the "dia" option of the configuration.
    plan.signal_list = demo_signals(make_datetime(2026, 6, 9, 10, 0, 0), 2);
    plan.list_server_dir = dir / "listas";
    const auto written = prepare_demo_folder(plan);
    ASSERT_TRUE(written.ok) << written.error;

    EXPECT_EQ(TempDir::read(plan.dir / "cacert.pem"), "-----BEGIN CERTIFICATE-----\n");
    // The robot's own list follows plan.layout, here Mt4, while the served files further down are
    // compared with the standard text whatever that layout is.
    EXPECT_EQ(TempDir::read(plan.dir / "lista.txt"), mt4_list_text(plan.signal_list));
    const auto servidores = (plan.dir / "Servidores.ini").string();
    for (const char* key : { "corretora", "autenticacao", "eventos" }) {
        EXPECT_EQ(server_setting(key, servidores), "127.0.0.1:4433") << key;
    }
    // A server the plan does not give has to be absent from the file, not present with an empty
    // value, hence the comparison with nullopt.
    EXPECT_EQ(server_setting("calendario", servidores), std::nullopt);
    // The list server keeps the same signals, in the layout it serves.
    EXPECT_EQ(server_setting("listas", servidores), "https://127.0.0.1:4433/listas");
    EXPECT_EQ(server_setting("nivel_lista", servidores), "1");
    const auto served = demo_list_file_names(9);
    ASSERT_EQ(served.size(), 5u);
    EXPECT_EQ(served.front(), "davazelt_lista_1_9_1m_smg.txt");
    for (const auto& name : served) {
        EXPECT_EQ(TempDir::read(*plan.list_server_dir / name), standard_list_text(plan.signal_list)) << name;
    }

    // loadconfig takes no path, so the prepared folder has to be the working directory first.
    // Being declared after dir, this scope also ends before the temporary folder is removed.
    robo::test::WorkingDirScope cwd(plan.dir);
    ConfigStore configs;
    ASSERT_TRUE(loadconfig(configs));
    const auto option = [&](const char* section, const char* name) { return configs.get(section, name)->str(); };
    EXPECT_EQ(option("login", "email"), "demo@example.com");
    EXPECT_EQ(option("gerenciamento", "dia"), "9");
    EXPECT_EQ(option("mt4", "mt4"), "True");
    EXPECT_EQ(option("noticia", "nao_op_perto"), "False");
    EXPECT_EQ(option("tendencia", "nao_op_contra"), "False");
    EXPECT_EQ(option("resultado", "tipo"), "corretora");
    // Searches the whole text, so neither a password nor an empty entry for one may appear in the
    // configuration.
    EXPECT_EQ(TempDir::read("Config.ini").find("senha"), std::string::npos);
}

TEST(DemoFolder, SaysWhichFileItCouldNotWrite)
{
    TempDir dir;
    DemoFolderPlan plan;
    plan.dir = dir / "robo";
    plan.ca_file = dir / "missing.pem";
    const auto missingCa = prepare_demo_folder(plan);
    EXPECT_FALSE(missingCa.ok);
    EXPECT_NE(missingCa.error.find("missing.pem"), std::string::npos);
    // A folder where the certificate should be is no certificate either.
    plan.ca_file = dir.path();
    // The same plan is used again with only the certificate path changed, so nothing else can
    // account for the refusal.
    EXPECT_FALSE(prepare_demo_folder(plan).ok);

    TempDir::write(dir / "ca.pem", "x");
    TempDir::write(dir / "arquivo", "x");
    plan.ca_file = dir / "ca.pem";
    // The parent of this path is a regular file, so the folder cannot be created even though the
    // certificate is now readable.
    plan.dir = dir / "arquivo" / "robo";
    EXPECT_FALSE(prepare_demo_folder(plan).ok);
}

} // namespace
} // namespace robo::demo::test
