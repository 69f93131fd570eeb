/*
 * Sends a stream of frames through a tick that puts itself back on the late-send thread after each
 * round. Each stream has its own Run, shared with its pending tick; stopping sets a flag in it,
 * and the tick that finds the flag set does not schedule another. A new stream can therefore start
 * while the old one's last tick is still waiting.
 */
#include "brokersim/LargeFrames.h"

#include "brokersim/LateSends.h"
#include "brokersim/SimConnection.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace robo::sim {

struct LargeFrames::Run
{
    LargeFrameStream stream;
    std::string text;
    Clock::Duration period {};
    std::atomic<bool> stopped { false };
    std::optional<Clock::SteadyTime> firstSent; // the late-send thread only
};

LargeFrames::LargeFrames(LateSends& late, Connections connections)
    : m_late(late)
    , m_connections(std::move(connections))
{
}

LargeFrames::~LargeFrames()
{
    stop();
}

std::string LargeFrames::frame(const std::string& name, std::size_t bytes)
{
    const std::string head = R"({"name":")" + name + R"(","msg":{"pad":")";
    const std::string tail = R"("}})";
    // The fixed part for the name "a" is 29 characters, so 100 bytes take 71 of padding, while 10
    // bytes still give a frame of 29.
    const std::size_t frame = head.size() + tail.size();
    return head + std::string(bytes > frame ? bytes - frame : 0, 'x') + tail;
}

void LargeFrames::start(const LargeFrameStream& stream)
{
    stop();
    auto run = std::make_shared<Run>();
    run->stream = stream;
    if (!stream.text)
        run->text = frame(stream.name, stream.bytes);
    // A rate of 4 gives a period of 250 ms. The floor turns a zero or negative rate into one round
    // per 1000 seconds instead of a division by zero.
    run->period = std::chrono::duration_cast<Clock::Duration>(
        std::chrono::duration<double>(1.0 / std::max(stream.per_second, 1e-3)));
    std::atomic_store(&m_run, run);
    m_late.run_after(Clock::Duration::zero(), [this, run] { tick(run); });
}

void LargeFrames::stop()
{
    if (const auto run = std::atomic_load(&m_run))
        run->stopped = true;
}

int LargeFrames::sent() const
{
    return m_sent.load();
}

bool LargeFrames::running() const
{
    const auto run = std::atomic_load(&m_run);
    return run && !run->stopped.load();
}

void LargeFrames::tick(const std::shared_ptr<Run>& run)
{
    if (run->stopped)
        return;
    const auto now = Clock::instance().steady_now();
    // The span counts from the first frame sent, so time spent waiting for a connection with a
    // session does not use it up.
    if (run->firstSent && run->stream.span > Clock::Duration::zero() && now - *run->firstSent >= run->stream.span) {
        run->stopped = true;
        return;
    }
    for (const auto& connection : m_connections()) {
        // Two frames still unwritten: the client has stopped reading for now.
        if (!connection->account_email() || connection->queued_bytes() >= 2 * run->stream.bytes)
            continue;
        const int n = m_sent++;
        connection->send_text(run->stream.text ? run->stream.text(n) : run->text);
        if (!run->firstSent)
            run->firstSent = now;
    }
    // Scheduled after the sends, so a slow round delays the next one and no burst follows to catch
    // up.
    m_late.run_after(run->period, [this, run] { tick(run); });
}

} // namespace robo::sim
