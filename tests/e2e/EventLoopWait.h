#pragma once

#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <functional>

namespace robo::e2e {

// Runs the GUI thread's event loop until `done` holds or `timeout` passes.
// `done` also depends on what other threads change without posting an event
// (a run ending sets a flag), so a short beat wakes the loop to look again.
inline bool run_events_until(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    if (done()) {
        return true;
    }
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, [] {});
    deadline.start(static_cast<int>(timeout.count()));
    beat.start(20);
    while (!done() && deadline.isActive()) {
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    }
    return done();
}

} // namespace robo::e2e
