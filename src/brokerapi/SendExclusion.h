#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace robo::brokerapi {

// The two markers that keep the writing of one frame and the handling of one
// incoming message apart. Every test of a marker and the setting that depends
// on it is one step under one lock; waiters are woken whenever a marker clears.
class SendExclusion
{
public:
    // Sender: waits until neither marker is set, then sets the write marker.
    // False when `bound` runs out first (nothing was set).
    bool acquire_write(std::chrono::milliseconds bound);
    // Sender on the receive thread (the heartbeat answer): sets the write
    // marker without waiting, since the handling marker is its own.
    void force_write();
    void release_write();

    // Receive thread: waits while a frame is being handed to the connection,
    // then sets the handling marker.
    void begin_handling();
    void end_handling();

    // A new connection starts with both markers clear.
    void clear();

    bool handling() const;
    bool writing() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cleared;
    bool m_handling = false; // ssl_Mutual_exclusion
    bool m_writing = false;  // ssl_Mutual_exclusion_write
};

// Holds the handling marker for the handling of one incoming message and
// clears it on every path out, also when the handling throws.
class HandlingScope
{
public:
    explicit HandlingScope(SendExclusion& exclusion) : m_exclusion(exclusion) { m_exclusion.begin_handling(); }
    ~HandlingScope() { m_exclusion.end_handling(); }
    HandlingScope(const HandlingScope&) = delete;
    HandlingScope& operator=(const HandlingScope&) = delete;

private:
    SendExclusion& m_exclusion;
};

} // namespace robo::brokerapi
