/*
 * Runs the broker-sim executable as a real child process and judges it from outside: its ready
 * line, its HTTPS login, its exit status and its error text. SimProcess owns the child and the
 * read end of its stdout. A test first waits for the ready line, takes the port from it when it
 * needs to connect, and then ends the child with SIGTERM. The tests for bad arguments go through a
 * shell instead, because there the program is expected to end by itself with status 2.
 */
#include "TestHttps.h"

#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

namespace robo::sim::test {
namespace {

// Starts broker-sim as its own process, with stdout on a pipe.
class SimProcess
{
public:
    // Port 0 leaves the choice of a free port to the system, so the tests learn it from the ready
    // line.
    explicit SimProcess(const std::string& dir)
        : SimProcess({ "--dir", dir, "--port", "0", "--email", "p@example.com", "--password", "pw" })
    {
    }

    explicit SimProcess(std::vector<std::string> args)
    {
        const auto child = robo::test::start_with_stdout_pipe(BROKER_SIM_EXE, std::move(args));
        m_pid = child.pid;
        m_out = child.out;
    }

    ~SimProcess()
    {
        // Once waitpid has collected the child, its pid may belong to another process, so the kill
        // is skipped then. Otherwise the waitpid after SIGKILL keeps a zombie from staying behind.
        if (m_pid > 0 && !m_reaped) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0)
            close(m_out);
    }

    // The first line on stdout, waited for with a bound.
    std::string first_line(std::chrono::milliseconds timeout)
    {
        // Reads one byte at a time, so nothing after the newline is taken from the pipe. The
        // newline is part of the result; on timeout, error or end of output the text so far is
        // returned, which may be empty.
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (line.find('\n') == std::string::npos) {
            // Worked out anew for each byte, so the timeout bounds the whole line and not each
            // wait.
            const auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p { m_out, POLLIN, 0 };
            if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0)
                break;
            char c = 0;
            // A child that exits early closes its end, and read then gives 0; a failed start is
            // noticed at once instead of after the full timeout.
            if (read(m_out, &c, 1) != 1)
                break;
            line += c;
        }
        return line;
    }

    // Sends SIGTERM and reports the exit status once the process ended (bounded).
    std::optional<int> terminate(std::chrono::milliseconds timeout)
    {
        kill(m_pid, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        // Bounded polling on the child's state: waitpid has no timeout of its own.
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            // With WNOHANG the call returns 0 while the child still runs, and its pid once it has
            // ended and been collected.
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_reaped = true;
                // Death by a signal gives -1, so a test that expects 0 also proves the program
                // handled SIGTERM and left by itself.
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            // With a count of 0 the entry is not looked at; the call is just a 10 ms pause between
            // checks.
            pollfd none { -1, 0, 0 };
            poll(&none, 0, 10);
        }
        // The child is still running and not collected, so the destructor will kill it.
        return std::nullopt;
    }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    bool m_reaped = false;
};

TEST(SimExecutable, AnnouncesItsPortServesALoginAndStopsOnSigterm)
{
    robo::test::TempDir dir;
    SimProcess process(dir.path().string());
    const std::string line = process.first_line(std::chrono::seconds(30));
    const std::string prefix = "ready https://127.0.0.1:";
    // Searching backwards from position 0 can match there alone, which makes this a "starts with"
    // test.
    ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
    ASSERT_EQ(line.back(), '\n');
    const std::string port = line.substr(prefix.size(), line.size() - prefix.size() - 1);
    ASSERT_FALSE(port.empty());

    // The test never writes cacert.pem; the child has to have put it in its directory by the time
    // it prints the ready line.
    const auto answer = https_request("POST", "https://localhost:" + port + "/api/v2/login", dir.path() / "cacert.pem",
        "identifier=p%40example.com&password=pw");
    EXPECT_EQ(answer.status, 200) << answer.error;
    EXPECT_FALSE(cookie_value(answer, "ssid").empty());

    EXPECT_EQ(process.terminate(std::chrono::seconds(30)), 0);
}

// The first line of the password file is the password, so it never shows in the process list.
TEST(SimExecutable, TakesThePasswordFromAFile)
{
    robo::test::TempDir dir;
    // The second line is there to prove that it is ignored: logging in with it must fail below.
    std::ofstream(dir.path() / "senha") << "linha-um\nlinha-dois\n";
    SimProcess process({ "--dir", dir.path().string(), "--email", "p@example.com", "--password-file",
        (dir.path() / "senha").string(), "--time-scale", "10" });
    const std::string line = process.first_line(std::chrono::seconds(30));
    const std::string prefix = "ready https://127.0.0.1:";
    ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
    const std::string url = "https://localhost:" + line.substr(prefix.size(), line.size() - prefix.size() - 1);

    const auto ca = dir.path() / "cacert.pem";
    EXPECT_EQ(
        https_request("POST", url + "/api/v2/login", ca, "identifier=p%40example.com&password=linha-um").status, 200);
    EXPECT_NE(
        https_request("POST", url + "/api/v2/login", ca, "identifier=p%40example.com&password=linha-dois").status, 200);
    EXPECT_EQ(process.terminate(std::chrono::seconds(30)), 0);
}

TEST(SimExecutable, RefusesIncompleteArguments)
{
    // An email needs exactly one password source, and a password file must be readable. The time
    // scale must be a whole number above zero: 0 and 2.5 are refused here, while 10 is accepted in
    // the test above.
    for (const char* args :
        { "", "--port 0", "--dir /tmp --email a@b", "--dir /tmp --email a@b --password x --password-file y",
            "--dir /tmp --email a@b --password-file /nonexistent/senha", "--dir /tmp --time-origin 5",
            "--dir /tmp --time-scale 0", "--dir /tmp --time-scale 2.5",
            "--dir /tmp --time-scale 4 --time-origin -1" }) {
        SCOPED_TRACE(args);
        const std::string command = std::string(BROKER_SIM_EXE) + " " + args + " >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        EXPECT_EQ(WEXITSTATUS(status), 2);
    }
}

// Each fault option is checked before the broker starts, and the error names it.
TEST(SimExecutable, RefusesBadFaultOptionsByName)
{
    // A value that is present but wrong is quoted back with "bad"; an option with no value at all
    // gives the usage text. For --large-frames, an empty fourth field and a fifth field are both
    // refused.
    const struct
    {
        const char* args;
        const char* error;
    } cases[] = {
        { "--drop-after-order 0", "bad --drop-after-order \"0\"" },
        { "--drop-after-order 1.5", "bad --drop-after-order" },
        { "--withhold-settlement -2", "bad --withhold-settlement" },
        { "--restart-after-order x", "bad --restart-after-order" },
        { "--restart-after-order 99999999999", "bad --restart-after-order" },
        { "--order-answer-delay -1", "bad --order-answer-delay" },
        { "--order-answer-delay 2s", "bad --order-answer-delay" },
        { "--refuse-reconnects 86401", "bad --refuse-reconnects" },
        { "--refuse-reconnects", "usage:" },
        { "--large-frames 1000", "bad --large-frames \"1000\"" },
        { "--large-frames 0,1,1", "bad --large-frames" },
        { "--large-frames 1000,0,1", "bad --large-frames" },
        { "--large-frames 1000,1,-1", "bad --large-frames" },
        { "--large-frames 1000,1,1,", "bad --large-frames" },
        { "--large-frames 1000,1,1,a,b", "bad --large-frames" },
    };
    robo::test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        // The order of the redirections matters: stderr is sent to the pipe first, then stdout
        // alone is thrown away. The other way round both would be lost.
        const std::string command
            = std::string(BROKER_SIM_EXE) + " --dir " + dir.path().string() + " " + c.args + " 2>&1 >/dev/null";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string output;
        char buffer[256];
        // Reads until the program closes stderr, so it cannot block on a full pipe while pclose
        // waits for it.
        while (fgets(buffer, sizeof buffer, pipe) != nullptr)
            output += buffer;
        const int status = pclose(pipe);
        EXPECT_EQ(WEXITSTATUS(status), 2);
        // Status 2 is shared by the refusals, so the text is what shows that the intended option
        // caused this one.
        EXPECT_NE(output.find(c.error), std::string::npos) << output;
    }
}

TEST(SimExecutable, StartsAndStopsWithEveryFaultSwitchedOn)
{
    robo::test::TempDir dir;
    // No order is placed, so this covers parsing, start and stop with the faults set, not their
    // effects. Fractions are accepted for the two time values, 1.5 and 0.25, and --large-frames
    // takes a name as a fourth field.
    SimProcess process({ "--dir", dir.path().string(), "--drop-after-order", "3", "--order-answer-delay", "1.5",
        "--refuse-reconnects", "0.25", "--withhold-settlement", "2", "--restart-after-order", "4", "--large-frames",
        "15000000,1,15,flood" });
    EXPECT_EQ(process.first_line(std::chrono::seconds(30)).rfind("ready https://127.0.0.1:", 0), 0u);
    EXPECT_EQ(process.terminate(std::chrono::seconds(30)), 0);
}

} // namespace
} // namespace robo::sim::test
