#include "brokerapi/WssConnection.h"

#include "brokerapi/BatchingStream.h"
#include "brokerapi/TlsHostCheck.h"
#include "util/Clock.h"

#include <QLoggingCategory>

#include <boost/asio/connect.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>

namespace robo::brokerapi {

namespace beast = boost::beast;
namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
namespace websocket = boost::beast::websocket;
using tcp = boost::asio::ip::tcp;

namespace {

Q_LOGGING_CATEGORY(lcWss, "brokerapi.wss", QtWarningMsg)

struct WssUrl
{
    std::string host;
    std::string port = "443";
    std::string path = "/";
};

WssUrl parse_url(const std::string& url)
{
    const std::string scheme = "wss://";
    if (url.rfind(scheme, 0) != 0)
        throw std::invalid_argument("not a wss:// address");
    WssUrl parsed;
    std::string rest = url.substr(scheme.size());
    auto slash = rest.find('/');
    std::string authority = rest.substr(0, slash);
    if (slash != std::string::npos)
        parsed.path = rest.substr(slash);
    auto colon = authority.rfind(':');
    if (colon != std::string::npos && authority.find(']') == std::string::npos) {
        parsed.host = authority.substr(0, colon);
        parsed.port = authority.substr(colon + 1);
    } else {
        parsed.host = authority;
    }
    if (parsed.host.empty())
        throw std::invalid_argument("no host in the WebSocket address");
    return parsed;
}

// The largest frame taken from the broker; a longer one is refused once that
// much of it is read, and the connection is dropped (the client reconnects).
// The simulated broker's longest answers, the start-up data and asset tables,
// are 4.6 kB; a real account's tables are longer, and this leaves them room
// for some hundreds of times that.
constexpr std::size_t kFrameLimit = 4 * 1024 * 1024;
// The bytes of frames read and not yet handled. Past it the io thread stops
// reading until the receive thread has handled half of them: the broker is held
// back by the socket instead of the robot's memory growing with what it sends.
// Far above any honest burst (the start-up answers together are some tens of kB).
constexpr std::size_t kInboxLimit = 64 * 1024 * 1024;
constexpr std::size_t kReadStep = 256 * 1024;

// A thread asleep wakes a fraction of a millisecond late, on a busy or virtual
// machine sometimes milliseconds late: around a burst's moment the io thread
// polls instead. Some milliseconds of one core, once per moment.
constexpr auto kAwakeBefore = std::chrono::milliseconds(2);
constexpr auto kAwakeAfter = std::chrono::milliseconds(5);
constexpr auto kFarthestBurst = std::chrono::seconds(10);
// The senders of one burst each turn its moment into a steady time, a few
// microseconds apart.
constexpr auto kSameBurst = std::chrono::milliseconds(1);

} // namespace

struct WssConnection::Loop
{
    net::io_context ioc;
};

struct WssConnection::Impl : std::enable_shared_from_this<Impl>
{
    explicit Impl(net::io_context& context)
        : ioc(context)
    {
    }

    struct Pending
    {
        std::string text;
        std::promise<void> done;
        std::atomic<bool> cancelled { false };
    };

    std::string url;
    WssCallbacks callbacks;
    std::filesystem::path caFile;
    std::chrono::milliseconds handshakeTimeout = kHandshakeTimeout;
    WssUrl target;

    net::io_context& ioc; // owned by the Loop, which outlives this state
    ssl::context tls { ssl::context::tls_client };
    using TlsLayer = beast::ssl_stream<beast::tcp_stream>;
    std::unique_ptr<websocket::stream<BatchingStream<TlsLayer>>> ws;
    tcp::resolver resolver { net::make_strand(ioc) };
    beast::flat_buffer readBuffer;
    bool closing = false;

    // Frames wait here, in the order they were handed in, for the one writer
    // on the io thread. A sender only takes this lock to append; the writer
    // takes it to pick the next frame, so no sender ever waits for another's
    // write or for the handling of an incoming frame. `writing` tells whether
    // the writer is running or already asked for: only the sender that finds
    // it idle posts it, so a burst of frames costs the io loop one wake-up.
    std::mutex outboxMutex;
    std::deque<std::shared_ptr<Pending>> outbox; // under outboxMutex
    bool writing = false; // under outboxMutex
    bool accepting = false; // under outboxMutex: open and not closing
    // The writer takes every frame waiting at once into a batch, which goes
    // out in one write: the frames before the last are kept by the stream
    // (`held`) and count as written when the last one is.
    std::deque<std::shared_ptr<Pending>> batch; // io thread only
    std::vector<std::shared_ptr<Pending>> held; // io thread only
    std::shared_ptr<Pending> inFlight; // io thread only

    // What the peer sent, and the connection's changes, wait here for the
    // receive thread, which runs every callback in arrival order. Parsing and
    // filing answers there keeps the io thread free to write the frames queued
    // meanwhile: a burst of orders goes out while the former answers are read.
    struct Event
    {
        enum class Kind { Open, Message, Error, Close } kind;
        std::string text;
    };
    std::mutex inboxMutex;
    std::condition_variable inboxReady;
    std::deque<Event> inbox; // under inboxMutex
    // The text bytes of the frames delivered and not yet handled (those taken
    // from the inbox count until their callback returns), and whether the io
    // thread stopped reading for them: the receive thread, which brings the
    // count down, is then the one that starts the next read.
    std::size_t inboxBytes = 0; // under inboxMutex
    bool readPaused = false; // under inboxMutex
    bool pauseLogged = false; // under inboxMutex
    // Keeps the loop running while reading is paused (io thread only).
    std::optional<net::executor_work_guard<net::io_context::executor_type>> pausedWork;

    // The steady time of the next burst of frames (0: none), see expect_frames_at.
    std::atomic<std::chrono::steady_clock::rep> burstAt { 0 };

    std::thread handler; // joined by the io thread, after the close is handled
    std::thread thread;
    std::atomic<std::thread::id> ioThreadId {};
    std::atomic<std::thread::id> handlerThreadId {};
    std::atomic<bool> started { false };
    std::atomic<bool> running { false };
    std::atomic<bool> open { false };
    std::atomic<bool> callbacksEnabled { true };
    std::promise<void> finishedPromise;
    std::shared_future<void> finished = finishedPromise.get_future().share();
    std::mutex threadMutex;

    template <typename F, typename... Args> void invoke(const F& callback, Args&&... args)
    {
        if (!callback || !callbacksEnabled.load())
            return;
        try {
            callback(std::forward<Args>(args)...);
        } catch (...) {
            // A callback's failure ends at this frame; the loop goes on.
        }
    }

    void fail(const std::string& reason) { deliver({ Event::Kind::Error, reason }); }

    void deliver(Event event)
    {
        {
            std::lock_guard lock(inboxMutex);
            inbox.push_back(std::move(event));
        }
        inboxReady.notify_one();
    }

    // Io thread: hands a frame read to the receive thread. False when the
    // frames waiting now pass kInboxLimit: the caller then reads no more until
    // the receive thread resumes it.
    bool deliver_frame(std::string text)
    {
        bool keepReading = true;
        bool firstPause = false;
        {
            std::lock_guard lock(inboxMutex);
            inboxBytes += text.size();
            inbox.push_back({ Event::Kind::Message, std::move(text) });
            if (inboxBytes > kInboxLimit) {
                keepReading = false;
                readPaused = true;
                firstPause = !std::exchange(pauseLogged, true);
            }
        }
        inboxReady.notify_one();
        if (firstPause)
            qCWarning(lcWss).noquote() << "frames waiting to be handled passed" << kInboxLimit
                                       << "bytes: reading paused until half are handled; later pauses unlogged";
        return keepReading;
    }

    // Receive thread: a frame of `bytes` was handled and freed.
    void frame_handled(std::size_t bytes)
    {
        bool resume = false;
        {
            std::lock_guard lock(inboxMutex);
            inboxBytes -= bytes;
            if (readPaused && inboxBytes <= kInboxLimit / 2) {
                readPaused = false;
                resume = true;
            }
        }
        if (resume)
            net::post(ioc, [self = shared_from_this()] {
                self->pausedWork.reset();
                if (self->open.load() && !self->closing)
                    self->read_next();
            });
    }

    // The receive thread: every event in order, until the close. Each frame is
    // freed as soon as its callback returns, not with the rest of its batch.
    void handle_events()
    {
        handlerThreadId.store(std::this_thread::get_id());
        std::deque<Event> taken;
        for (;;) {
            {
                std::unique_lock lock(inboxMutex);
                inboxReady.wait(lock, [this] { return !inbox.empty(); });
                taken.swap(inbox);
            }
            while (!taken.empty()) {
                const Event event = std::move(taken.front());
                taken.pop_front();
                switch (event.kind) {
                case Event::Kind::Open:
                    invoke(callbacks.on_open);
                    break;
                case Event::Kind::Message:
                    invoke(callbacks.on_message, event.text);
                    frame_handled(event.text.size());
                    break;
                case Event::Kind::Error:
                    invoke(callbacks.on_error, event.text);
                    break;
                case Event::Kind::Close:
                    invoke(callbacks.on_close);
                    return;
                }
            }
        }
    }

    void run()
    {
        ioThreadId.store(std::this_thread::get_id());
        try {
            target = parse_url(url);
            try {
                tls.load_verify_file(caFile.string());
            } catch (const std::exception& e) {
                throw std::runtime_error(
                    "cannot read the trusted certificates in " + caFile.string() + ": " + e.what());
            }
            tls.set_verify_mode(ssl::verify_peer);
            // Whatever the machine's OpenSSL configuration allows, nothing older than TLS 1.2.
            if (SSL_CTX_set_min_proto_version(tls.native_handle(), TLS1_2_VERSION) != 1)
                throw std::runtime_error("cannot require TLS 1.2");
            ws = std::make_unique<websocket::stream<BatchingStream<TlsLayer>>>(net::make_strand(ioc), tls);
            beast::error_code notAddress;
            net::ip::make_address(target.host, notAddress);
            if (notAddress
                && SSL_ctrl(tls_layer().native_handle(), SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                       const_cast<char*>(target.host.c_str()))
                    != 1)
                throw std::runtime_error("cannot set the TLS server name");
            if (!require_peer_host(SSL_get0_param(tls_layer().native_handle()), target.host))
                throw std::runtime_error("cannot set the host the certificate must name");
            start_resolve();
            run_loop();
        } catch (const std::exception& e) {
            fail(e.what());
        } catch (...) {
            fail("unknown WebSocket failure");
        }
        // The loop has ended: whoever the close callback wakes already sees the
        // connection as no longer running.
        running.store(false);
        close_socket();
        open.store(false);
        fail_pending("Websocket connection closed.");
        fail_batch("Websocket connection closed.");
        deliver({ Event::Kind::Close, {} });
        handler.join();
        finishedPromise.set_value();
    }

    TlsLayer& tls_layer() { return ws->next_layer().next_layer(); }

    // As io_context::run, awake around a burst's moment.
    void run_loop()
    {
        using steady = std::chrono::steady_clock;
        while (!ioc.stopped()) {
            const steady::rep at = burstAt.load();
            const steady::time_point burst { steady::duration(at) };
            const steady::time_point now = steady::now();
            if (at == 0 || now >= burst + kAwakeAfter) {
                ioc.run_one();
            } else if (now < burst - kAwakeBefore) {
                ioc.run_one_until(burst - kAwakeBefore);
            } else if (ioc.poll() == 0) {
                std::this_thread::yield();
            }
        }
    }

    void expect_burst(std::chrono::steady_clock::time_point burst)
    {
        using steady = std::chrono::steady_clock;
        const steady::rep wanted = burst.time_since_epoch().count();
        const steady::time_point now = steady::now();
        steady::rep current = burstAt.load();
        for (;;) {
            const bool over = current == 0 || steady::time_point(steady::duration(current)) + kAwakeAfter <= now;
            if (!over && steady::duration(current) <= steady::duration(wanted) + kSameBurst)
                return; // that one comes first, or it is this one
            if (burstAt.compare_exchange_weak(current, wanted))
                break;
        }
        // A loop asleep with nothing to do would not see the new moment.
        net::post(ioc, [] {});
    }

    void start_resolve()
    {
        resolver.async_resolve(target.host, target.port,
            [self = shared_from_this()](beast::error_code ec, tcp::resolver::results_type results) {
                if (ec)
                    return self->fail_and_stop(ec, "cannot resolve " + self->target.host);
                self->start_connect(results);
            });
    }

    void start_connect(const tcp::resolver::results_type& results)
    {
        beast::get_lowest_layer(*ws).expires_after(handshakeTimeout);
        beast::get_lowest_layer(*ws).async_connect(
            results, [self = shared_from_this()](beast::error_code ec, const tcp::endpoint&) {
                if (ec)
                    return self->fail_and_stop(ec, "cannot connect to " + self->target.host);
                // Small request frames go out at once instead of waiting on the
                // peer's delayed acknowledgement.
                beast::error_code ignored;
                beast::get_lowest_layer(*self->ws).socket().set_option(tcp::no_delay(true), ignored);
                self->start_tls();
            });
    }

    void start_tls()
    {
        beast::get_lowest_layer(*ws).expires_after(handshakeTimeout);
        tls_layer().async_handshake(ssl::stream_base::client, [self = shared_from_this()](beast::error_code ec) {
            if (ec) {
                // "certificate verify failed" alone does not tell an unknown
                // authority from a certificate for another host; OpenSSL's
                // verdict does, in the words curl uses for the same.
                const long verdict = SSL_get_verify_result(self->tls_layer().native_handle());
                const std::string why = verdict == X509_V_OK
                    ? std::string()
                    : std::string("; SSL certificate problem: ") + X509_verify_cert_error_string(verdict);
                return self->fail_and_stop(ec, "TLS handshake with " + self->target.host + " failed", why);
            }
            self->start_ws_handshake();
        });
    }

    void start_ws_handshake()
    {
        // From here the WebSocket layer keeps its own timer, which bounds the
        // opening handshake as the socket's bounded the TCP and TLS ones.
        beast::get_lowest_layer(*ws).expires_never();
        auto bounds = websocket::stream_base::timeout::suggested(beast::role_type::client);
        bounds.handshake_timeout = handshakeTimeout;
        ws->set_option(bounds);
        ws->read_message_max(0); // no limit of its own: read_next keeps kFrameLimit
        std::string hostHeader = target.host + (target.port == "443" ? "" : ":" + target.port);
        ws->async_handshake(hostHeader, target.path, [self = shared_from_this()](beast::error_code ec) {
            if (ec)
                return self->fail_and_stop(ec, "WebSocket handshake with " + self->target.host + " failed");
            if (self->closing) {
                self->start_close();
                return;
            }
            {
                std::lock_guard lock(self->outboxMutex);
                self->accepting = true;
            }
            self->open.store(true);
            self->deliver({ Event::Kind::Open, {} });
            self->read_next();
        });
    }

    void fail_and_stop(beast::error_code ec, const std::string& what, const std::string& detail = {})
    {
        // Our own close cutting the opening short is a plain close, not an error.
        if (!(closing && ec == net::error::operation_aborted))
            fail(what + ": " + ec.message() + detail);
        close_socket();
        // Nothing more can happen on a connection that never opened; the
        // handshake's own timer would otherwise hold the loop, and so the
        // close callback, back for the rest of its bound.
        ioc.stop();
    }

    void close_socket()
    {
        beast::error_code ignored;
        if (ws)
            beast::get_lowest_layer(*ws).socket().close(ignored);
    }

    // A frame is read a part at a time, so one longer than kFrameLimit is
    // refused once that much of it has come, whatever length it announces.
    void read_next()
    {
        ws->async_read_some(readBuffer, kReadStep, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) {
                self->open.store(false);
                self->fail_pending("Websocket connection closed.");
                bool normal = ec == websocket::error::closed || (self->closing && ec == net::error::operation_aborted);
                if (!normal)
                    self->fail("WebSocket connection lost: " + ec.message());
                return;
            }
            if (self->readBuffer.size() > kFrameLimit) {
                self->refuse_frame();
                return;
            }
            if (!self->ws->is_message_done()) {
                self->read_next();
                return;
            }
            if (self->ws->got_text()) {
                std::string text = beast::buffers_to_string(self->readBuffer.data());
                self->readBuffer.consume(self->readBuffer.size());
                if (!self->deliver_frame(std::move(text))) {
                    // The receive thread reads on once the backlog is handled;
                    // till then no read is pending to keep the loop running.
                    self->pausedWork.emplace(self->ioc.get_executor());
                    return;
                }
            } else {
                self->readBuffer.consume(self->readBuffer.size()); // binary frames carry nothing for us
            }
            self->read_next();
        });
    }

    // The peer sends a frame longer than any honest one: the connection is
    // dropped, and the client connects again as after any loss.
    void refuse_frame()
    {
        open.store(false);
        fail_pending("Websocket connection closed.");
        fail("WebSocket frame longer than " + std::to_string(kFrameLimit) + " bytes refused: connection dropped");
        readBuffer = beast::flat_buffer();
        close_socket();
    }

    // Appends a frame for the writer; false (and nothing kept) once the
    // connection no longer takes frames.
    bool enqueue(const std::shared_ptr<Pending>& pending)
    {
        bool wake = false;
        {
            std::lock_guard lock(outboxMutex);
            if (!accepting)
                return false;
            outbox.push_back(pending);
            wake = !std::exchange(writing, true);
        }
        if (wake)
            net::post(ioc, [self = shared_from_this()] { self->write_next(); });
        return true;
    }

    // The writer: every frame waiting, in order, a batch at a time, until the
    // outbox is empty. A frame cancelled before its batch was taken is never
    // sent; once taken it is, as a frame being written always was.
    void write_next()
    {
        if (!take_batch())
            return;
        inFlight = std::move(batch.front());
        batch.pop_front();
        if (!batch.empty())
            ws->next_layer().hold_next_write();
        ws->text(true);
        ws->async_write(net::buffer(inFlight->text), [self = shared_from_this()](beast::error_code ec, std::size_t) {
            auto pending = std::move(self->inFlight);
            if (ec) {
                self->end_batch(std::move(pending), "WebSocket write failed: " + ec.message());
                return;
            }
            if (!self->batch.empty()) {
                self->held.push_back(std::move(pending));
            } else {
                for (auto& kept : self->held)
                    kept->done.set_value();
                self->held.clear();
                pending->done.set_value();
            }
            self->write_next();
        });
    }

    // False when there is nothing to write, or the connection stopped taking
    // frames (the rest of a batch then fails as the outbox did).
    bool take_batch()
    {
        {
            std::lock_guard lock(outboxMutex);
            if (accepting) {
                if (batch.empty()) {
                    for (auto& pending : outbox)
                        if (!pending->cancelled.load())
                            batch.push_back(std::move(pending));
                    outbox.clear();
                }
                writing = !batch.empty();
                return writing;
            }
            writing = false;
        }
        ws->next_layer().release_hold();
        fail_batch("Websocket connection closed.");
        return false;
    }

    // Io thread only, with no write in flight.
    void fail_batch(const std::string& why)
    {
        fail_frames(held, why);
        fail_frames(batch, why);
    }

    void end_batch(std::shared_ptr<Pending> failed, const std::string& why)
    {
        ws->next_layer().release_hold();
        failed->done.set_exception(std::make_exception_ptr(std::runtime_error(why)));
        fail_batch(why);
        fail_pending(why);
    }

    template <typename Frames> static void fail_frames(Frames& frames, const std::string& why)
    {
        for (auto& pending : frames)
            pending->done.set_exception(std::make_exception_ptr(std::runtime_error(why)));
        frames.clear();
    }

    // No frame is taken from here on; every frame still waiting fails with `why`.
    void fail_pending(const std::string& why)
    {
        std::deque<std::shared_ptr<Pending>> failed;
        {
            std::lock_guard lock(outboxMutex);
            accepting = false;
            writing = false;
            failed.swap(outbox);
        }
        for (auto& pending : failed)
            pending->done.set_exception(std::make_exception_ptr(std::runtime_error(why)));
    }

    void start_close()
    {
        if (closing && !open.load()) {
            beast::error_code ignored;
            if (ws)
                beast::get_lowest_layer(*ws).socket().close(ignored);
            resolver.cancel();
            return;
        }
        closing = true;
        pausedWork.reset(); // the close reads what it needs itself
        fail_pending("Websocket connection closed.");
        if (!ws) {
            ioc.stop();
            return;
        }
        if (!open.load()) {
            // Still opening: cut the socket; the pending step ends with operation_aborted.
            resolver.cancel();
            beast::error_code ignored;
            beast::get_lowest_layer(*ws).socket().close(ignored);
            return;
        }
        beast::get_lowest_layer(*ws).expires_after(std::chrono::seconds(2));
        ws->async_close(websocket::close_code::normal, [self = shared_from_this()](beast::error_code) {
            beast::error_code ignored;
            beast::get_lowest_layer(*self->ws).socket().close(ignored);
        });
    }
};

WssConnection::WssConnection(
    std::string url, WssCallbacks callbacks, std::filesystem::path ca_file, std::chrono::milliseconds handshake_timeout)
    : m_loop(std::make_shared<Loop>())
    , m_impl(std::make_shared<Impl>(m_loop->ioc))
{
    m_impl->url = std::move(url);
    m_impl->callbacks = std::move(callbacks);
    m_impl->caFile = std::move(ca_file);
    m_impl->handshakeTimeout = handshake_timeout;
}

WssConnection::~WssConnection()
{
    close();
    std::lock_guard lock(m_impl->threadMutex);
    if (m_impl->thread.joinable()) {
        // Only left when closing from the receive thread or a stuck handler:
        // the thread keeps its own reference and ends by itself, silently.
        m_impl->callbacksEnabled.store(false);
        m_impl->thread.detach();
    }
}

void WssConnection::start()
{
    std::lock_guard lock(m_impl->threadMutex);
    if (m_impl->started.exchange(true))
        throw std::logic_error("the WebSocket connection was started already");
    m_impl->running.store(true);
    // The io thread joins the receive thread once the close is handled; it
    // outlives it, so the receive thread may use the state freely.
    m_impl->handler = std::thread([impl = m_impl.get()] { impl->handle_events(); });
    try {
        m_impl->thread = std::thread([loop = m_loop, impl = m_impl]() mutable {
            impl->run();
            // The state goes before the loop its parts were made on; handlers the
            // loop still holds are destroyed with it.
            impl.reset();
            loop.reset();
        });
    } catch (...) {
        m_impl->running.store(false);
        m_impl->callbacksEnabled.store(false);
        m_impl->deliver({ Impl::Event::Kind::Close, {} });
        m_impl->handler.join();
        m_impl->finishedPromise.set_value();
        throw;
    }
}

void WssConnection::send_text(std::string text, std::chrono::milliseconds bound)
{
    wait_written(queue_text(std::move(text)), bound);
}

WssConnection::QueuedFrame WssConnection::queue_text(std::string text)
{
    auto pending = std::make_shared<Impl::Pending>();
    pending->text = std::move(text);
    QueuedFrame frame { pending->done.get_future().share(), [weak = std::weak_ptr<Impl::Pending>(pending)] {
                           if (auto alive = weak.lock())
                               alive->cancelled.store(true);
                       } };
    if (!m_impl->enqueue(pending))
        pending->done.set_exception(std::make_exception_ptr(std::runtime_error("Websocket connection closed.")));
    return frame;
}

void WssConnection::wait_written(const QueuedFrame& frame, std::chrono::milliseconds bound)
{
    if (on_receive_thread() && frame.written.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return; // the receive thread cannot wait for its own writes
    if (frame.written.wait_for(bound) != std::future_status::ready) {
        frame.cancel();
        throw std::runtime_error("WebSocket write timed out");
    }
    frame.written.get();
}

void WssConnection::expect_frames_at(std::chrono::system_clock::time_point moment)
{
    // The moment is on the process clock; the io loop runs on the steady one.
    const auto ahead = moment - Clock::instance().now();
    if (ahead <= std::chrono::system_clock::duration::zero() || ahead > kFarthestBurst)
        return;
    m_impl->expect_burst(
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(ahead));
}

void WssConnection::close(std::chrono::milliseconds bound)
{
    if (!m_impl->started.load())
        return;
    // A loop that has ended runs no handler: post the close only while it runs.
    if (m_impl->running.load())
        net::post(m_loop->ioc, [impl = m_impl] { impl->start_close(); });
    if (on_receive_thread())
        return; // never join the receive thread from itself
    if (m_impl->finished.wait_for(bound) != std::future_status::ready) {
        m_loop->ioc.stop(); // the peer does not answer the close: cut it
        m_impl->finished.wait_for(std::chrono::seconds(1));
    }
    std::lock_guard lock(m_impl->threadMutex);
    if (m_impl->thread.joinable() && m_impl->finished.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
        m_impl->thread.join();
}

std::size_t WssConnection::backlog_bytes() const
{
    std::lock_guard lock(m_impl->inboxMutex);
    return m_impl->inboxBytes;
}

bool WssConnection::reading_paused() const
{
    std::lock_guard lock(m_impl->inboxMutex);
    return m_impl->readPaused;
}

bool WssConnection::running() const
{
    return m_impl->running.load();
}

bool WssConnection::is_open() const
{
    return m_impl->open.load();
}

std::chrono::milliseconds WssConnection::handshake_timeout() const
{
    return m_impl->handshakeTimeout;
}

bool WssConnection::on_receive_thread() const
{
    const auto self = std::this_thread::get_id();
    return m_impl->handlerThreadId.load() == self || m_impl->ioThreadId.load() == self;
}

} // namespace robo::brokerapi
