#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace robo {

// Threads that belong to one owner and are joined by it, instead of being
// left detached to race whatever the process tears down after them.
//
// A finished thread is reaped at the next start; `join` waits for every thread
// of the group, those started while it waits included. Called from one of the
// group's own threads, `join` and the destructor leave that thread alone: it
// keeps the group's shared state alive and ends by itself.
class ThreadGroup
{
public:
    ThreadGroup();
    ~ThreadGroup();
    ThreadGroup(const ThreadGroup&) = delete;
    ThreadGroup& operator=(const ThreadGroup&) = delete;

    // Runs `body` on a new thread of the group. `body` must not throw (a
    // thrown exception ends the process, as on any std::thread); its captures
    // are released on that thread before the thread counts as finished.
    // Throws std::system_error when no thread can be had.
    void start(std::function<void()> body);

    // True once no thread of the group but the caller is running, or false
    // when `timeout` passed first. Joins nothing: lets an owner keep serving
    // its own events while the group winds down.
    bool wait_finished_for(std::chrono::milliseconds timeout);

    void join();

    // Threads started and not yet finished.
    int running() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace robo
