#include "ScriptedWssPeer.h"

#include "brokerapi/WssConnection.h"
#include "support/TempDir.h"

#include <QString>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace robo::brokerapi::test {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kMiB = 1024 * 1024;

// What one connection's callbacks saw, for the test thread to wait on.
struct Seen
{
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::size_t> sizes; // of each frame handled, in order
    std::vector<char> firsts; // each frame's first byte
    std::vector<std::string> errors;
    bool closed = false;

    template <typename Pred> bool wait(Pred pred)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 30s, pred);
    }
};

WssCallbacks recording(Seen& seen, std::function<void(const std::string&)> also = {})
{
    return {
        {},
        [&seen, also](const std::string& text) {
            if (also)
                also(text);
            std::lock_guard lock(seen.mutex);
            seen.sizes.push_back(text.size());
            seen.firsts.push_back(text.empty() ? '\0' : text.front());
            seen.changed.notify_all();
        },
        [&seen](const std::string& error) {
            std::lock_guard lock(seen.mutex);
            seen.errors.push_back(error);
            seen.changed.notify_all();
        },
        [&seen] {
            std::lock_guard lock(seen.mutex);
            seen.closed = true;
            seen.changed.notify_all();
        },
    };
}

class FrameBoundsTest : public ::testing::Test
{
protected:
    std::unique_ptr<WssConnection> connect(const ScriptedWssPeer& peer, WssCallbacks callbacks)
    {
        robo::test::TempDir::write(m_dir / "cacert.pem", m_certificates.ca_pem());
        auto connection = std::make_unique<WssConnection>(
            "wss://" + peer.host() + "/echo/websocket", std::move(callbacks), m_dir / "cacert.pem");
        connection->start();
        return connection;
    }

    const robo::sim::TestAuthority m_certificates { { "127.0.0.1" } };
    robo::test::TempDir m_dir;
};

// A frame of 4 MiB is taken; one byte more is refused before its payload is
// kept, and the connection is dropped with the reason said once.
TEST_F(FrameBoundsTest, AFrameOverFourMebibytesIsRefusedAndTheConnectionDropped)
{
    ScriptedWssPeer peer(m_certificates, [](PeerSession& session) {
        session.send_text(std::string(4194304, 'a'));
        session.send_text(std::string(4194305, 'b'));
        session.send_text("{\"name\":\"timeSync\",\"msg\":1}"); // never read: the link is gone
    });
    Seen seen;
    auto connection = connect(peer, recording(seen));

    ASSERT_TRUE(seen.wait([&] { return seen.closed; }));
    std::lock_guard lock(seen.mutex);
    EXPECT_EQ(seen.sizes, std::vector<std::size_t> { 4194304 });
    ASSERT_EQ(seen.errors.size(), 1u);
    EXPECT_NE(seen.errors[0].find("longer than 4194304 bytes refused"), std::string::npos) << seen.errors[0];
}

// While the frames read and not yet handled pass 64 MiB the connection reads
// no more: with the receive thread held on the first of 1 MiB frames, it reads
// 65 of them (64 MiB is not past the bound) and stops, says so once, and once
// the receive thread goes on every frame arrives, in order. Reading goes on
// once half is handled: still paused while 33 MiB wait, no longer at 32 MiB.
TEST_F(FrameBoundsTest, ReadingStopsOnceSixtyFourMebibytesWaitAndGoesOnWhenTheyAreHandled)
{
    constexpr int kFrames = 100;
    ScriptedWssPeer peer(m_certificates, [](PeerSession& session) {
        for (int n = 0; n < kFrames; ++n)
            session.send_text(std::string(kMiB, static_cast<char>('A' + n % 26)));
    });

    static std::mutex logMutex;
    static std::vector<std::string> pauses;
    static std::vector<std::size_t> backlogAtPause;
    static WssConnection* watched = nullptr;
    static std::promise<void> paused;
    pauses.clear();
    backlogAtPause.clear();
    paused = {};
    const auto previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
        if (!text.contains("reading paused"))
            return;
        std::lock_guard lock(logMutex);
        pauses.push_back(text.toStdString());
        // On the io thread, right after the frame that passed the bound; the
        // receive thread is held, so nothing was handled yet.
        backlogAtPause.push_back(watched->backlog_bytes());
        if (pauses.size() == 1)
            paused.set_value();
    });

    std::promise<void> release;
    auto released = release.get_future().share();
    bool first = true;
    // On the receive thread, as each frame's callback begins: what waits, this frame
    // included, and whether reading is paused. Only this thread lowers the one and
    // lifts the other, so while paused both are exact.
    std::vector<std::pair<std::size_t, bool>> atEachFrame;
    Seen seen;
    std::unique_ptr<WssConnection> connection;
    {
        std::lock_guard lock(logMutex);
        connection = connect(peer, recording(seen, [&](const std::string&) {
            if (std::exchange(first, false))
                released.wait();
            atEachFrame.emplace_back(watched->backlog_bytes(), watched->reading_paused());
        }));
        watched = connection.get();
    }
    ASSERT_EQ(paused.get_future().wait_for(30s), std::future_status::ready);
    release.set_value();
    ASSERT_TRUE(seen.wait([&] { return seen.sizes.size() == kFrames; }));
    connection->close();
    qInstallMessageHandler(previous);

    std::lock_guard lock(logMutex);
    ASSERT_EQ(backlogAtPause.size(), 1u) << "said once for the connection";
    EXPECT_EQ(backlogAtPause[0], 65 * kMiB);
    // Paused from 65 MiB down to 33 MiB, a frame handled at each step; the frame
    // handled at 33 MiB leaves 32 MiB, and reading goes on.
    ASSERT_GT(atEachFrame.size(), 33u);
    for (std::size_t n = 0; n < 33; ++n) {
        EXPECT_EQ(atEachFrame[n].first, (65 - n) * kMiB) << "frame " << n;
        EXPECT_TRUE(atEachFrame[n].second) << "still paused at frame " << n;
    }
    EXPECT_FALSE(atEachFrame[33].second) << "reading goes on once 32 MiB wait";
    EXPECT_GE(atEachFrame[33].first, 32 * kMiB);
    std::lock_guard seenLock(seen.mutex);
    for (int n = 0; n < kFrames; ++n)
        ASSERT_EQ(seen.firsts[static_cast<std::size_t>(n)], static_cast<char>('A' + n % 26)) << n;
    EXPECT_TRUE(seen.errors.empty());
    EXPECT_EQ(connection->backlog_bytes(), 0u);
}

} // namespace
} // namespace robo::brokerapi::test
