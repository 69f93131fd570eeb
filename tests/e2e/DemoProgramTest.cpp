#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace robo::demo::test {
namespace {

using robo::test::TempDir;

struct Ran
{
    int status = -1;
    std::string out;
};

Ran run(const std::string& args, bool with_errors = false)
{
    Ran ran;
    const std::string command = std::string(ROBO_DEMO_EXE) + " " + args + (with_errors ? " 2>&1" : " 2>/dev/null");
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return ran;
    }
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) {
        ran.out += buffer;
    }
    const int status = pclose(pipe);
    ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ran;
}

TEST(DemoProgram, PrepareWritesTheFolderAndListsTheSignalsOnTheSharedClock)
{
    TempDir dir;
    TempDir::write(dir / "ca.pem", "ca");
    const std::string common = "prepare --dir " + (dir / "robo").string() + " --host 127.0.0.1:9 --ca "
        + (dir / "ca.pem").string() + " --email demo@example.com --signals 2";
    // The shared clock is given as broker-sim is given it.
    const Ran ran = run(common + " --time-scale 1 --time-origin 0");
    ASSERT_EQ(ran.status, 0) << ran.out;
    EXPECT_EQ(ran.out.rfind("sinal ", 0), 0u) << ran.out;
    EXPECT_NE(ran.out.find(" EURUSD CALL 1 min\nsinal "), std::string::npos) << ran.out;
    EXPECT_NE(ran.out.find(" GBPUSD PUT 1 min\n"), std::string::npos) << ran.out;
    for (const char* file : { "Servidores.ini", "cacert.pem", "Config.ini", "lista.txt" }) {
        EXPECT_TRUE(std::filesystem::exists(dir / "robo" / file)) << file;
    }
}

// The folder prepared for a person at the screen leaves 90 s from the prompt
// to Iniciar (and 20 s to log in) before the run would cancel the first signal,
// and no more than a minute beyond that.
TEST(DemoProgram, PrepareLeavesAPersonNinetySecondsToPressIniciar)
{
    TempDir dir;
    TempDir::write(dir / "ca.pem", "ca");
    using std::chrono::seconds;
    const auto before = std::chrono::system_clock::now().time_since_epoch();
    const Ran ran = run("prepare --dir " + (dir / "robo").string() + " --host 127.0.0.1:9 --ca "
        + (dir / "ca.pem").string() + " --email demo@example.com --layout mt4");
    const auto after = std::chrono::system_clock::now().time_since_epoch();
    ASSERT_EQ(ran.status, 0) << ran.out;
    // The epoch-stamped layout says the signal's moment whatever the day. The
    // driver read its clock between `before` and `after`.
    const std::string list = TempDir::read(dir / "robo" / "lista.txt");
    const seconds first { std::stoll(list.substr(0, list.find(','))) };
    EXPECT_GT(first - before, seconds(90 + 20 + 60)) << list;
    EXPECT_LE(first - after, seconds(90 + 20 + 60 + 60)) << list;
}

// A login that fails ends the headless run at once, with its reason and what was shown so far.
TEST(DemoProgram, RunEndsWithStatusOneWhenTheRunEndsBeforeTheSignalsSettle)
{
    TempDir dir;
    TempDir::write(dir / "ca.pem", "not a certificate");
    TempDir::write(dir / "senha", "s3nh4\n");
    const Ran ran = run("run --dir " + (dir / "robo").string() + " --host 127.0.0.1:9 --ca " + (dir / "ca.pem").string()
            + " --email demo@example.com --password-file " + (dir / "senha").string(),
        true);
    EXPECT_EQ(ran.status, 1) << ran.out;
    EXPECT_NE(ran.out.find("] - Fazendo Login ...\n"), std::string::npos) << ran.out;
    EXPECT_NE(ran.out.find("a execução terminou antes de todos os sinais se encerrarem"), std::string::npos) << ran.out;
    // The reason, as the log gave it, after the failure's line.
    EXPECT_NE(ran.out.find("robo-demo: motivo: Ocorreu um erro durante o Login | Arquivo "), std::string::npos)
        << ran.out;
    EXPECT_NE(ran.out.find("Resumo da demo:"), std::string::npos) << ran.out;
    EXPECT_EQ(ran.out.find("s3nh4"), std::string::npos) << ran.out;
}

TEST(DemoProgram, RefusesWhatItCannotUse)
{
    TempDir dir;
    const std::string folder
        = "--dir " + dir.path().string() + " --host h:1 --ca " + (dir / "ca.pem").string() + " --email e@x";
    const struct
    {
        std::string args;
        int status;
    } cases[] = {
        { "", 2 }, { "launch " + folder, 2 }, { "prepare --dir " + dir.path().string(), 2 },
        { "prepare " + folder + " --layout csv", 2 }, { "prepare " + folder + " --signals 0", 2 },
        { "prepare " + folder + " --time-scale 0", 2 }, { "prepare " + folder + " --password-file x", 2 },
        { "prepare " + folder, 1 }, // no such CA file
        { "run " + folder, 2 }, // no password
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        EXPECT_EQ(run(c.args).status, c.status);
    }
}

} // namespace
} // namespace robo::demo::test
