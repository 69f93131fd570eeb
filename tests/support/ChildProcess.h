#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace robo::test {

// A program started as a child process with its stdout on a pipe, as the tests
// and benchmarks that run broker-sim by itself read its "ready" line.
struct ChildProcess
{
    pid_t pid = -1; // -1: it could not be started
    int out = -1; // the read end of its stdout
};

// `args` are the program's arguments after its own name.
inline ChildProcess start_with_stdout_pipe(const std::string& program, std::vector<std::string> args)
{
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return {};
    }
    return { pid, fds[0] };
}

} // namespace robo::test
