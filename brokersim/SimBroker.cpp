/*
 * Runs the broker's listener, its io threads and its tables of routes, sessions and received
 * frames. An accepted socket goes to an HttpsSession; requests are answered through handle_http,
 * and WebSocket frames find their handler by key. Routes are guarded by one mutex, sessions and
 * the frame log by another, and start, stop and restart exclude each other by a third. Changes to
 * sessions, frames or orders raise an event count and ring, which is what wait_until sleeps on.
 * SimBroker itself mostly forwards to Impl.
 */
#include "brokersim/SimBroker.h"

#include "brokersim/DefaultHandlers.h"
#include "brokersim/HttpsSession.h"
#include "brokersim/SimBrokerImpl.h"
#include "brokersim/WsSession.h"

#include "util/Clock.h"

#include <openssl/ssl.h>

#include <fstream>
#include <future>
#include <iostream>
#include <stdexcept>

namespace robo::sim {

namespace {

// Both threads run the same io context, so handlers of two connections may run at once and what
// they share needs a lock or an atomic.
constexpr int kIoThreads = 2;
// Waits of the test API are on real time: the process clock may be a fake that never moves.
using RealClock = std::chrono::steady_clock;
// A condition may depend on state that rings nothing when it changes, so a waiter looks again at
// least this often.
constexpr auto kRecheck = std::chrono::milliseconds(50);
constexpr auto kStopGrace = std::chrono::seconds(2);

} // namespace

// ---- Impl -------------------------------------------------------------------------------

SimBroker::Impl::Impl(SimOptions opts)
    : options(std::move(opts))
    , market(options.seed)
    , largeFrames(lateSends, [this] {
        const auto live = live_sessions();
        return std::vector<std::shared_ptr<SimConnection>>(live.begin(), live.end());
    })
{
    // Conditions given to wait_until may read the order books, so a change there has to wake them
    // too.
    orders.on_change([this] { notify(); });
}

void SimBroker::Impl::start()
{
    std::lock_guard life(m_lifecycle);
    if (m_started)
        return;
    try {
        listen();
    } catch (...) {
        // Leave nothing half-built behind, so stop() and the destructor stay no-ops.
        m_acceptor.reset();
        // The acceptor and the work guard refer to the io context and therefore go before it.
        m_work.reset();
        m_io.reset();
        m_tls.reset();
        throw;
    }
    // Set only once listening has succeeded, so a failed start may be tried again. It stays set
    // after stop(), which is why a stopped broker does not start anew.
    m_started = true;
    // The first accept is already pending, but its handler cannot run before these threads do; a
    // client that connects earlier waits in the listen queue.
    for (int i = 0; i < kIoThreads; ++i)
        m_threads.emplace_back([this] { run_io(); });
}

void SimBroker::Impl::listen()
{
    // Made here and not in open_acceptor(), so a restart keeps the authority and the certificate
    // its clients already trust.
    m_authority = std::make_unique<TestAuthority>(options.certificate_names);
    m_tls = std::make_unique<net::ssl::context>(net::ssl::context::tls_server);
    m_tls->set_options(net::ssl::context::default_workarounds | net::ssl::context::no_sslv2
        | net::ssl::context::no_sslv3 | net::ssl::context::no_tlsv1 | net::ssl::context::no_tlsv1_1);
    m_authority->install(m_tls->native_handle());

    m_io = std::make_unique<net::io_context>(kIoThreads);
    // Keeps run() from returning while nothing is pending, for instance when a restart has closed
    // the acceptor and not yet opened it again.
    m_work = std::make_unique<net::executor_work_guard<net::io_context::executor_type>>(m_io->get_executor());
    m_acceptor = std::make_unique<tcp::acceptor>(net::make_strand(*m_io));
    open_acceptor();
    // Only a broker that listens replaces the trust file, so a failed start leaves a
    // running broker's clients able to connect.
    write_ca_file();
    accept_next();
}

// A restart listens on the port it had, which its clients and their trust file name.
void SimBroker::Impl::open_acceptor()
{
    // Port 0 lets the system choose. If it picks 50123, that number is stored below and a restart
    // binds 50123 again instead of asking for a new one.
    const tcp::endpoint endpoint(net::ip::make_address("127.0.0.1"), port.load() != 0 ? port.load() : options.port);
    m_acceptor->open(endpoint.protocol());
    // Connections of the previous run may linger in TIME_WAIT on this port; without the option
    // they could make the bind of a restart fail.
    m_acceptor->set_option(net::socket_base::reuse_address(true));
    m_acceptor->bind(endpoint);
    m_acceptor->listen(net::socket_base::max_listen_connections);
    port = m_acceptor->local_endpoint().port();
}

// Written beside and renamed into place: a client never reads half a certificate.
void SimBroker::Impl::write_ca_file()
{
    std::filesystem::create_directories(options.dir);
    const auto target = options.dir / "cacert.pem";
    const auto temporary = options.dir / "cacert.pem.tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << m_authority->ca_pem();
        // Flushing here brings out a failed open or a full disk before the rename, so a bad file
        // does not replace a good one. An error in the destructor would go unnoticed.
        if (!out.flush())
            throw std::runtime_error("cannot write " + temporary.string());
    }
    // The block above has closed the stream, since Windows does not rename a file that is open
    // this way.
    std::filesystem::rename(temporary, target);
}

void SimBroker::Impl::run_io()
{
    // An exception thrown by a handler leaves run(), so the loop enters it again and the thread
    // goes on serving. A normal return means the context was stopped, and the thread ends.
    for (;;) {
        try {
            m_io->run();
            return;
        } catch (const std::exception& e) {
            std::cerr << "broker-sim: " << e.what() << '\n';
        }
    }
}

void SimBroker::Impl::accept_next()
{
    // Each socket gets a strand of its own, so handlers bound to one connection do not overlap
    // although two threads run them.
    m_acceptor->async_accept(net::make_strand(*m_io), [this](beast::error_code ec, tcp::socket socket) {
        // The second test covers an accept that had completed before the close but is handled
        // after it. Other errors fall through to the next accept, so one failed connection does
        // not end the listening.
        if (ec == net::error::operation_aborted || !m_acceptor->is_open())
            return;
        if (!ec) {
            // Small request/answer frames must not wait for the peer's delayed ACK.
            beast::error_code ignored;
            socket.set_option(tcp::no_delay(true), ignored);
            std::make_shared<HttpsSession>(std::move(socket), *m_tls, *this)->run();
        }
        accept_next();
    });
}

// Takes strong pointers under the lock and hands them out, so that callers close, drop or send
// without holding it; connection_closed() needs the same mutex. Sessions that are already gone are
// skipped.
std::vector<std::shared_ptr<WsSession>> SimBroker::Impl::live_sessions() const
{
    std::vector<std::shared_ptr<WsSession>> all;
    std::lock_guard lock(eventsMutex);
    for (const auto& [id, weak] : sessions) {
        if (auto session = weak.lock())
            all.push_back(std::move(session));
    }
    return all;
}

// Lets the closes reach the clients; bounded in case one hangs.
void SimBroker::Impl::wait_sessions_gone()
{
    std::unique_lock lock(eventsMutex);
    // connection_closed() removes the entry and rings. The caller is not told whether the map
    // emptied or the two seconds of real time ran out.
    events.wait_until(lock, RealClock::now() + kStopGrace, [this] { return sessions.empty(); });
}

void SimBroker::Impl::stop()
{
    std::lock_guard life(m_lifecycle);
    // Stopping a broker that never started leaves m_stopped unset, so it can still be started
    // later.
    if (!m_started || m_stopped)
        return;
    m_stopped = true;
    // The accept handler uses the acceptor on its strand, so the close is posted there and not
    // done from this thread.
    net::post(m_acceptor->get_executor(), [this] {
        beast::error_code ignored;
        m_acceptor->close(ignored);
    });
    for (const auto& session : live_sessions())
        session->drop();
    wait_sessions_gone();
    lateSends.stop(); // before the io context goes: a late answer may hold a connection
    m_work.reset();
    // Makes run() return on both threads even if handlers are still queued; the joins below depend
    // on it.
    m_io->stop();
    for (auto& t : m_threads)
        t.join();
    m_threads.clear();
    m_acceptor.reset();
    m_io.reset(); // destroys the sessions still parked in handlers while this object lives
    {
        std::lock_guard lock(eventsMutex);
        // Entries remain here for sessions that did not report their close in time. The threads
        // are joined by now, so no handler adds new ones.
        sessions.clear();
    }
    // Wakes waiters so that they see the connections gone without waiting for the periodic check.
    notify();
}

void SimBroker::Impl::restart()
{
    std::lock_guard life(m_lifecycle);
    if (!m_started || m_stopped)
        return;
    // The acceptor belongs to its strand: closing and opening it again run there.
    const auto onAcceptor = [this](std::function<void()> work) {
        // A packaged_task can only be moved and std::function gives no way to hand back an
        // exception, so the task is shared with the posted handler and its future carries the
        // outcome.
        auto task = std::make_shared<std::packaged_task<void()>>(std::move(work));
        auto done = task->get_future();
        net::post(m_acceptor->get_executor(), [task] { (*task)(); });
        // Waits until the work has run and rethrows here what it threw on the io thread, such as a
        // port that cannot be bound, so restart() fails in its caller.
        done.get();
    };
    onAcceptor([this] {
        beast::error_code ignored;
        m_acceptor->close(ignored);
    });
    // A close handshake waits for the frames already queued, an answer among them.
    for (const auto& session : live_sessions())
        session->close();
    wait_sessions_gone();
    // Whoever has not finished the close handshake within the grace period loses its link. With
    // the second wait below, a restart spends at most about four seconds on old connections.
    for (const auto& session : live_sessions())
        session->drop();
    wait_sessions_gone();
    onAcceptor([this] {
        open_acceptor();
        accept_next();
    });
    // Counted after the port is open again, so a test that waits for this number can connect at
    // once.
    ++restarts;
    notify();
}

void SimBroker::Impl::drop_connections()
{
    // The window opens before the links drop; a client that reconnects immediately already meets
    // the refusal.
    refuse_reconnects_from_now();
    for (const auto& session : live_sessions())
        session->drop();
    wait_sessions_gone();
}

void SimBroker::Impl::refuse_reconnects_from_now()
{
    const auto until = (Clock::instance().steady_now() + scenario.refuse_reconnects.load()).time_since_epoch().count();
    auto known = m_refuseUntil.load();
    // Only ever moves the end of the window later, also when two threads get here together: with
    // 5000 stored, a new end of 3000 changes nothing and 7000 replaces it. compare_exchange_weak
    // reloads `known` when it fails.
    while (known < until && !m_refuseUntil.compare_exchange_weak(known, until)) { }
}

bool SimBroker::Impl::refusing_connections() const
{
    // With a span of 0 the stored end equals the moment of the drop, and the strict comparison
    // refuses nobody. On a fake clock the window lasts until the test moves the time on.
    return Clock::instance().steady_now().time_since_epoch().count() < m_refuseUntil.load();
}

HttpReply SimBroker::Impl::handle_http(const HttpRequest& request)
{
    // Counted before the override is looked up, so logins that the scenario makes fail are
    // included.
    if (request.path == "/api/v2/login")
        ++logins;
    // Takes precedence over the routes and also works for a path that has none.
    if (const auto status = scenario.http_status_override.find(request.path))
        return make_reply(*status, R"({"code":"error","message":"simulated failure"})");
    HttpHandler handler;
    bool pathKnown = false;
    {
        // The handler is copied out and called without the lock, so it may register routes itself
        // and a slow one does not hold up other requests.
        std::lock_guard lock(routesMutex);
        const auto it = httpRoutes.find({ request.method, request.path });
        if (it != httpRoutes.end())
            handler = it->second;
        // Tells a wrong method from an unknown path: a GET to a path registered only for POST gets
        // 405, a path under no method 404.
        for (const auto& [key, h] : httpRoutes)
            pathKnown = pathKnown || key.second == request.path;
    }
    if (!handler)
        return pathKnown ? make_reply(405, R"({"code":"method_not_allowed"})")
                         : make_reply(404, R"({"code":"not_found"})");
    try {
        return handler(request);
    } catch (const std::exception& e) {
        std::cerr << "broker-sim: route " << request.path << " failed: " << e.what() << '\n';
        return make_reply(500, R"({"code":"internal_error"})");
    }
}

SimBroker::WsHandler SimBroker::Impl::find_ws_handler(const std::string& key) const
{
    std::lock_guard lock(routesMutex);
    auto it = wsHandlers.find(key);
    if (it == wsHandlers.end()) {
        // Cuts a key at its first slash: "subscribeMessage/x" without an entry of its own is
        // looked up again as "subscribeMessage". The result is an empty function when that fails
        // too, so test it before calling.
        const auto slash = key.find('/');
        if (slash != std::string::npos)
            it = wsHandlers.find(key.substr(0, slash));
    }
    return it == wsHandlers.end() ? WsHandler {} : it->second;
}

void SimBroker::Impl::record_frame(
    const std::string& text, std::chrono::system_clock::time_point arrived, std::chrono::system_clock::time_point read)
{
    {
        std::lock_guard lock(eventsMutex);
        // The log and the count change under one lock, so a waiter that sees the new count also
        // finds the frame.
        frames.push_back({ arrived, read, text });
        ++eventCount;
    }
    ring();
}

void SimBroker::Impl::connection_opened(const std::shared_ptr<WsSession>& session)
{
    {
        std::lock_guard lock(eventsMutex);
        // The map holds weak pointers: being listed does not keep a session alive.
        sessions[session->id()] = session;
        ++eventCount;
    }
    ring();
}

void SimBroker::Impl::connection_closed(std::uint64_t id)
{
    {
        std::lock_guard lock(eventsMutex);
        sessions.erase(id);
        ++eventCount;
    }
    ring();
}

// Wakes both kinds of waiter but does not touch eventCount. Raise it first, or wait_until's
// predicate stays false and the waiter sleeps on.
void SimBroker::Impl::ring()
{
    events.notify_all();
    activity.notify();
}

void SimBroker::Impl::notify()
{
    {
        std::lock_guard lock(eventsMutex);
        ++eventCount;
    }
    ring();
}

std::int64_t SimBroker::Impl::server_time_ms() const
{
    const auto sinceEpoch = Clock::instance().now().time_since_epoch();
    // The skew is signed: a process clock at 1000000 ms with a skew of -2500 gives 997500.
    return std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count() + scenario.clock_skew_ms.load();
}

// ---- SimBroker ------------------------------------------------------------------------

SimBroker::SimBroker(SimOptions options)
    : m_impl(std::make_unique<Impl>(std::move(options)))
{
    // Registered at construction, so a handler that a test adds later under the same key takes the
    // place of the built-in one.
    register_auth_routes(*this);
    register_account_routes(*this);
    register_session_handlers(*this);
}

SimBroker::~SimBroker()
{
    stop();
}

void SimBroker::start()
{
    m_impl->start();
}

void SimBroker::stop()
{
    m_impl->stop();
}

void SimBroker::restart()
{
    m_impl->restart();
}

int SimBroker::restarts() const
{
    return m_impl->restarts.load();
}

void SimBroker::drop_connections()
{
    m_impl->drop_connections();
}

OrderLedger& SimBroker::orders()
{
    return m_impl->orders;
}

std::map<std::pair<std::string, std::int64_t>, OrderTally> SimBroker::order_tally() const
{
    return m_impl->orders.tally();
}

std::vector<OpenedOption> SimBroker::opened_options() const
{
    return m_impl->orders.opened();
}

int SimBroker::answered_orders() const
{
    return m_impl->orders.answered();
}

std::uint16_t SimBroker::port() const
{
    return m_impl->port.load();
}

std::string SimBroker::host() const
{
    return "127.0.0.1:" + std::to_string(m_impl->port.load());
}

std::filesystem::path SimBroker::ca_file() const
{
    return m_impl->options.dir / "cacert.pem";
}

void SimBroker::add_account(
    const std::string& email, const std::string& password, bool two_factor, bool practice_balance)
{
    m_impl->accounts.add(email, password, two_factor, practice_balance);
}

AccountBook& SimBroker::accounts()
{
    return m_impl->accounts;
}

SimMarket& SimBroker::market()
{
    return m_impl->market;
}

std::optional<std::string> SimBroker::last_sms_code(const std::string& email) const
{
    return m_impl->accounts.last_sms_code(email);
}

void SimBroker::add_http_route(const std::string& method, const std::string& path, HttpHandler handler)
{
    std::lock_guard lock(m_impl->routesMutex);
    // Replacing a handler does not disturb a call in progress, which works on the copy taken at
    // lookup.
    m_impl->httpRoutes[{ method, path }] = std::move(handler);
}

void SimBroker::add_ws_handler(const std::string& key, WsHandler handler)
{
    std::lock_guard lock(m_impl->routesMutex);
    m_impl->wsHandlers[key] = std::move(handler);
}

void SimBroker::push(const std::string& name, const nlohmann::json& msg)
{
    push_frame(make_frame(name, msg));
}

void SimBroker::push_frame(const nlohmann::json& frame)
{
    // Goes through a snapshot of the sessions, so no lock is held while sending; a connection that
    // opens during the loop misses this frame.
    for (const auto& connection : connections())
        connection->send_frame(frame);
}

nlohmann::json SimBroker::make_frame(const std::string& name, const nlohmann::json& msg)
{
    return nlohmann::json { { "name", name }, { "msg", msg } };
}

void SimBroker::reply(
    SimConnection& conn, const std::string& name, const nlohmann::json& msg, const nlohmann::json& request_id)
{
    auto frame = make_frame(name, msg);
    frame["request_id"] = request_id;
    conn.send_frame(frame);
}

std::string SimBroker::dispatch_key(const nlohmann::json& frame)
{
    if (!frame.is_object() || !frame.contains("name") || !frame["name"].is_string())
        return {};
    const std::string name = frame["name"].get<std::string>();
    const bool envelope = name == "sendMessage" || name == "subscribeMessage" || name == "unsubscribeMessage";
    // The order of the tests matters, as each one makes the next lookup valid. An envelope that
    // fails one of them is keyed by its bare name.
    if (envelope && frame.contains("msg") && frame["msg"].is_object() && frame["msg"].contains("name")
        && frame["msg"]["name"].is_string())
        return name + "/" + frame["msg"]["name"].get<std::string>();
    return name;
}

std::vector<std::string> SimBroker::received_frames() const
{
    std::lock_guard lock(m_impl->eventsMutex);
    std::vector<std::string> texts;
    texts.reserve(m_impl->frames.size());
    for (const ReceivedFrame& frame : m_impl->frames)
        texts.push_back(frame.text);
    return texts;
}

std::vector<SimBroker::ReceivedFrame> SimBroker::received_frames_at() const
{
    std::lock_guard lock(m_impl->eventsMutex);
    return m_impl->frames;
}

void SimBroker::clear_received_frames()
{
    std::lock_guard lock(m_impl->eventsMutex);
    m_impl->frames.clear();
}

bool SimBroker::wait_for_frame(
    const std::function<bool(const nlohmann::json&)>& pred, std::chrono::milliseconds timeout) const
{
    // Kept across the repeated checks, so frames are not parsed twice: if the first check finds 3
    // frames and the next finds 5, only the last two are read. Frames logged before the call count
    // as well.
    std::size_t checked = 0;
    return wait_until(
        [&] {
            std::vector<std::string> fresh;
            {
                std::lock_guard lock(m_impl->eventsMutex);
                if (checked > m_impl->frames.size())
                    checked = 0; // the log was cleared meanwhile
                for (; checked < m_impl->frames.size(); ++checked)
                    fresh.push_back(m_impl->frames[checked].text);
            }
            // Parsing and `pred` run on copies outside the lock, so `pred` may call the broker's
            // own accessors.
            for (const auto& text : fresh) {
                // With these arguments a text that is not JSON yields a discarded value instead of
                // an exception.
                const auto frame = nlohmann::json::parse(text, nullptr, false);
                if (!frame.is_discarded() && pred(frame))
                    return true;
            }
            return false;
        },
        timeout);
}

WakeSignal& SimBroker::activity() const
{
    return m_impl->activity;
}

bool SimBroker::wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout) const
{
    const auto deadline = RealClock::now() + timeout;
    for (;;) {
        std::uint64_t seen = 0;
        {
            std::lock_guard lock(m_impl->eventsMutex);
            // Read before the condition is tested. An event that comes between the test and the
            // wait changes the count, so the wait ends at once and no wake-up is lost.
            seen = m_impl->eventCount;
        }
        if (condition())
            return true;
        // Tested after the condition, so even a timeout of 0 checks the condition once.
        if (RealClock::now() >= deadline)
            return false;
        std::unique_lock lock(m_impl->eventsMutex);
        // Sleeps until the next event, the deadline or 50 ms, whichever is first: with no events,
        // a timeout of 120 ms checks at about 0, 50, 100 and 120 ms.
        m_impl->events.wait_until(
            lock, std::min(deadline, RealClock::now() + kRecheck), [&] { return m_impl->eventCount != seen; });
    }
}

std::size_t SimBroker::largest_frame_sent() const
{
    return m_impl->largestSent.load();
}

int SimBroker::login_count() const
{
    return m_impl->logins.load();
}

std::size_t SimBroker::open_connections() const
{
    std::lock_guard lock(m_impl->eventsMutex);
    // Counts entries until connection_closed() removes them, while connections() leaves out
    // sessions already destroyed, so the two may differ for a moment.
    return m_impl->sessions.size();
}

std::vector<std::shared_ptr<SimConnection>> SimBroker::connections() const
{
    std::vector<std::shared_ptr<SimConnection>> out;
    std::lock_guard lock(m_impl->eventsMutex);
    for (const auto& [id, weak] : m_impl->sessions) {
        if (auto session = weak.lock())
            out.push_back(session);
    }
    return out;
}

Scenario& SimBroker::scenario()
{
    return m_impl->scenario;
}

LargeFrames& SimBroker::large_frames()
{
    return m_impl->largeFrames;
}

HostileFrames& SimBroker::hostile()
{
    return m_impl->hostile;
}

std::int64_t SimBroker::server_time_ms() const
{
    return m_impl->server_time_ms();
}

} // namespace robo::sim
