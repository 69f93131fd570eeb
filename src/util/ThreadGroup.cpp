#include "util/ThreadGroup.h"

#include <algorithm>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>

namespace robo {

struct ThreadGroup::State
{
    struct Member
    {
        std::thread thread;
        std::thread::id id; // kept while `join` holds the thread outside
        bool finished = false;
    };

    mutable std::mutex mutex;
    std::condition_variable finishedOne;
    std::list<Member> members;

    // Joins the members that have ended; never blocks for long, as their
    // bodies have returned. The caller holds the lock.
    void reapFinished()
    {
        for (auto it = members.begin(); it != members.end();) {
            if (it->finished && it->thread.joinable()) {
                it->thread.join();
                it = members.erase(it);
            } else {
                ++it;
            }
        }
    }

    bool othersFinished(std::thread::id self) const
    {
        return std::all_of(members.begin(), members.end(),
            [self](const Member& member) { return member.finished || member.id == self; });
    }
};

ThreadGroup::ThreadGroup()
    : m_state(std::make_shared<State>())
{
}

ThreadGroup::~ThreadGroup()
{
    join();
    const std::lock_guard lock(m_state->mutex);
    for (State::Member& member : m_state->members) {
        if (member.thread.joinable()) {
            member.thread.detach(); // the calling thread itself
        }
    }
}

void ThreadGroup::start(std::function<void()> body)
{
    const std::lock_guard lock(m_state->mutex);
    m_state->reapFinished();
    const auto member = m_state->members.emplace(m_state->members.end());
    try {
        // The member is only marked under the lock, so it is complete before
        // the new thread can touch it.
        member->thread = std::thread([state = m_state, member, body = std::move(body)]() mutable {
            body();
            body = nullptr;
            const std::lock_guard done(state->mutex);
            member->finished = true;
            state->finishedOne.notify_all();
        });
        member->id = member->thread.get_id();
    } catch (...) {
        m_state->members.erase(member);
        throw;
    }
}

bool ThreadGroup::wait_finished_for(std::chrono::milliseconds timeout)
{
    // Real time, not the process clock: the threads run in real time whatever
    // a test's clock says, and a fake clock would turn this into a spin.
    const auto self = std::this_thread::get_id();
    std::unique_lock lock(m_state->mutex);
    return m_state->finishedOne.wait_for(lock, timeout, [&] { return m_state->othersFinished(self); });
}

void ThreadGroup::join()
{
    const auto self = std::this_thread::get_id();
    std::unique_lock lock(m_state->mutex);
    while (true) {
        const auto next = std::find_if(m_state->members.begin(), m_state->members.end(),
            [self](const State::Member& m) { return m.thread.joinable() && m.thread.get_id() != self; });
        if (next == m_state->members.end()) {
            return;
        }
        // Moved out, so a concurrent reap leaves this member to us.
        std::thread thread = std::move(next->thread);
        lock.unlock();
        thread.join();
        lock.lock();
        m_state->members.erase(next);
    }
}

int ThreadGroup::running() const
{
    const std::lock_guard lock(m_state->mutex);
    return static_cast<int>(std::count_if(m_state->members.begin(), m_state->members.end(),
        [](const State::Member& member) { return !member.finished; }));
}

} // namespace robo
