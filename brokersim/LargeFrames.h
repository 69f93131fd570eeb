#pragma once

#include "util/Clock.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace robo::sim {

class LateSends;
class SimConnection;

// A broker that sends long frames at a steady rate, as a broken or hostile one
// may: `per_second` frames of `bytes` each under `name`, to every connection
// that presented a session, for `span` from the first one sent (zero: until
// stopped). A connection whose frames wait unwritten (its client reads no
// more) is skipped until they are out, so the broker's own memory stays small.
struct LargeFrameStream
{
    std::string name = "large-frame";
    std::size_t bytes = 0;
    double per_second = 1;
    Clock::Duration span {};
    // The nth frame sent (from 0), in place of the padded one: frames that differ.
    std::function<std::string(int)> text;
};

class LargeFrames
{
public:
    using Connections = std::function<std::vector<std::shared_ptr<SimConnection>>()>;
    LargeFrames(LateSends& late, Connections connections);
    ~LargeFrames(); // stops

    // Starts a stream, ending the one before.
    void start(const LargeFrameStream& stream);
    void stop();
    int sent() const; // frames sent by the streams so far
    bool running() const;

    // {"name": name, "msg": {"pad": "x…"}} of exactly `bytes` (or the shortest such frame).
    static std::string frame(const std::string& name, std::size_t bytes);

private:
    struct Run;
    void tick(const std::shared_ptr<Run>& run);

    LateSends& m_late;
    Connections m_connections;
    std::shared_ptr<Run> m_run; // the stream going on, if any
    std::atomic<int> m_sent { 0 };
};

} // namespace robo::sim
