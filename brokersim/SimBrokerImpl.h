#pragma once

#include "brokersim/HostileFrames.h"
#include "brokersim/LargeFrames.h"
#include "brokersim/LateSends.h"
#include "brokersim/SimBroker.h"
#include "brokersim/TestAuthority.h"
#include "util/WakeSignal.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace robo::sim {

class WsSession;

// Shared state of one running broker: what the HTTPS and WebSocket sessions reach.
class SimBroker::Impl
{
public:
    explicit Impl(SimOptions options);

    void start();
    void stop();
    void restart();
    void drop_connections();
    // The broker dropped connections itself: new WebSocket connections are refused for the
    // scenario's refuse_reconnects span from now.
    void refuse_reconnects_from_now();
    bool refusing_connections() const;

    HttpReply handle_http(const HttpRequest& request);
    WsHandler find_ws_handler(const std::string& key) const;

    // `arrival`: when the frame's bytes came off the socket, on the process clock.
    void record_frame(const std::string& text, std::chrono::system_clock::time_point arrived,
        std::chrono::system_clock::time_point read);
    void connection_opened(const std::shared_ptr<WsSession>& session);
    void connection_closed(std::uint64_t id);
    std::uint64_t next_connection_id() { return ++m_lastConnectionId; }
    void notify();
    // Wakes every waiter once an event is counted.
    void ring();
    std::int64_t server_time_ms() const;
    boost::asio::io_context& io_context() { return *m_io; }

    SimOptions options;
    Scenario scenario;
    AccountBook accounts;
    SimMarket market;
    std::atomic<std::uint16_t> port { 0 }; // written again by a restart
    std::atomic<int> logins { 0 };
    std::atomic<int> restarts { 0 };
    std::atomic<std::size_t> largestSent { 0 }; // bytes of the longest WebSocket frame handed to a connection
    OrderLedger orders;
    HostileFrames hostile;

    mutable std::mutex routesMutex;
    std::map<std::pair<std::string, std::string>, HttpHandler> httpRoutes; // (method, path)
    std::map<std::string, WsHandler> wsHandlers;

    mutable std::mutex eventsMutex;
    mutable std::condition_variable events;
    // Rung with `events`, for waiters that wait on a WakeSignal.
    mutable WakeSignal activity;
    std::uint64_t eventCount = 0;
    std::vector<SimBroker::ReceivedFrame> frames;
    std::map<std::uint64_t, std::weak_ptr<WsSession>> sessions;

private:
    void listen();
    void open_acceptor();
    void write_ca_file();
    void accept_next();
    std::vector<std::shared_ptr<WsSession>> live_sessions() const;
    // Waits (bounded) until every connection has gone.
    void wait_sessions_gone();
    void run_io();

    std::unique_ptr<TestAuthority> m_authority;
    std::unique_ptr<boost::asio::ssl::context> m_tls;
    std::unique_ptr<boost::asio::io_context> m_io;
    std::unique_ptr<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> m_work;
    std::unique_ptr<boost::asio::ip::tcp::acceptor> m_acceptor;
    std::vector<std::thread> m_threads;
    std::atomic<std::uint64_t> m_lastConnectionId { 0 };
    std::atomic<Clock::SteadyTime::rep> m_refuseUntil { 0 }; // process steady clock
    std::mutex m_lifecycle; // start, stop and restart, which the test and a watcher may call
    bool m_started = false;
    bool m_stopped = false;

public:
    // Its ticks run on the late sends' thread, which ends before it goes.
    LargeFrames largeFrames;
    // Last, so its thread ends before anything a late send reaches goes.
    LateSends lateSends;
};

} // namespace robo::sim
