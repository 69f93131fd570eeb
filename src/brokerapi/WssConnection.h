#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>

namespace robo::brokerapi {

// The four callbacks of one connection. All of them run on the connection's
// receive thread, one at a time and in the order things happened; reading and
// writing the socket happen on a second thread of the connection, so a slow
// callback never holds back the frames being sent. After an error the close
// callback always follows, so a dead socket never stays reported as open.
struct WssCallbacks
{
    std::function<void()> on_open;
    std::function<void(const std::string& text)> on_message; // one text frame
    std::function<void(const std::string& error)> on_error;
    std::function<void()> on_close;
};

// One TLS WebSocket connection with its own receive thread. The peer's
// certificate and host name are always verified against `ca_file`; there is
// no way to switch that off. Binary frames are dropped.
class WssConnection
{
public:
    // Each of the TCP, TLS and WebSocket opening handshakes fails after this.
    static constexpr std::chrono::milliseconds kHandshakeTimeout { 15000 };

    // `url` is "wss://host[:port]/path". Constructing opens nothing.
    WssConnection(std::string url, WssCallbacks callbacks, std::filesystem::path ca_file = "cacert.pem",
        std::chrono::milliseconds handshake_timeout = kHandshakeTimeout);
    ~WssConnection(); // closes (bounded); an io thread not finished by then is detached
    WssConnection(const WssConnection&) = delete;
    WssConnection& operator=(const WssConnection&) = delete;

    // Starts the connection's two threads: the io thread (resolve, connect,
    // TLS and WebSocket handshakes, then reading and writing until the
    // connection ends) and the receive thread that runs the callbacks.
    void start();

    // Queues one text frame; writes happen in order on the io thread, so
    // frames never interleave. Called from the receive thread it only queues.
    // From another thread it waits (bounded) until the frame is written and
    // throws std::runtime_error when the connection is not open or the write
    // fails or times out.
    void send_text(std::string text, std::chrono::milliseconds bound = std::chrono::seconds(10));

    // A frame handed to the queue: `written` completes when it is written, or
    // holds the error (already when the connection is not open).
    struct QueuedFrame
    {
        std::shared_future<void> written;
        std::function<void()> cancel; // a frame still queued is then never written
    };
    QueuedFrame queue_text(std::string text);
    // Waits (bounded) for a queued frame unless called on the receive thread;
    // rethrows its error.
    void wait_written(const QueuedFrame& frame, std::chrono::milliseconds bound);

    // Frames are due to be queued at `moment` (a burst of orders): the io
    // thread stays awake from shortly before it to shortly after, so their
    // write does not wait for the thread to wake. Of two such moments the
    // earlier is kept; a moment past or far ahead is ignored.
    void expect_frames_at(std::chrono::system_clock::time_point moment);

    // Closes the connection and waits (bounded) for the receive thread to end.
    // Called on the receive thread itself it only starts the close. Calling it
    // again, or after the connection ended by itself, does nothing more.
    void close(std::chrono::milliseconds bound = std::chrono::seconds(5));

    // The text bytes of the frames read and not yet handled; past 64 MiB the
    // connection stops reading until half of them are handled.
    std::size_t backlog_bytes() const;
    bool reading_paused() const; // past that bound, until half are handled

    bool running() const; // the receive loop has not ended
    bool is_open() const; // handshakes done and not yet closed
    bool on_receive_thread() const; // the receive thread, or the io thread
    std::chrono::milliseconds handshake_timeout() const; // the bound of each opening handshake

private:
    // The event loop outlives the connection state it drives: the state holds
    // no reference to it, so a handler left in a loop that has ended is
    // destroyed with the loop instead of keeping the state alive for good.
    struct Loop;
    struct Impl;
    std::shared_ptr<Loop> m_loop; // destroyed last
    std::shared_ptr<Impl> m_impl;
};

} // namespace robo::brokerapi
