/*
 * Checks how reports made through a GuiReporter reach slots connected to a Sinais hub. In the
 * tests that cross threads, workers report and are joined first, and run_events_until then lets
 * the GUI thread deliver what is waiting. Slots append to plain local containers without a lock,
 * since delivery is expected on the thread that later reads them. The remaining tests cover a
 * report made on the GUI thread itself and reports made after the hub is destroyed.
 */
#include "EventWait.h"

#include "gui/GuiReporter.h"
#include "gui/Sinais.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <map>
#include <thread>
#include <vector>

namespace robo {
namespace {

using namespace std::chrono_literals;

struct Delivery
{
    QString text;
    bool on_gui_thread = false;
};

TEST(Hub, ReportsFromManyThreadsArriveOnTheGuiThreadInEachThreadsOrder)
{
    Sinais hub;
    GuiReporter reporter(&hub);
    std::vector<Delivery> delivered;
    // Declared after the vector its slot writes to, so it is destroyed first and takes the
    // connection with it.
    QObject receiver;
    QObject::connect(&hub, &Sinais::log, &receiver, [&](const QString& text) {
        delivered.push_back({ text, QThread::currentThread() == qApp->thread() });
    });

    constexpr int kThreads = 4;
    constexpr int kEach = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&reporter, t] {
            for (int i = 0; i < kEach; ++i)
                reporter.log(std::to_string(t) + ":" + std::to_string(i));
        });
    }
    for (auto& thread : threads)
        thread.join();
    // 4 threads with 300 reports each make 1200 deliveries, and a lost one shows up as a timeout
    // here.
    ASSERT_TRUE(test::run_events_until([&] { return delivered.size() == kThreads * kEach; }, 10s));

    std::map<int, int> next; // thread -> the number it must deliver next
    for (const Delivery& d : delivered) {
        EXPECT_TRUE(d.on_gui_thread);
        const auto parts = d.text.split(QLatin1Char(':'));
        ASSERT_EQ(parts.size(), 2);
        const int thread = parts[0].toInt();
        // A missing map entry starts at 0, so thread 2 must deliver "2:0", then "2:1", and so on.
        // Reports of different threads may interleave freely.
        EXPECT_EQ(parts[1].toInt(), next[thread]++) << "thread " << thread;
    }
}

TEST(Hub, ABurstFromAnotherThreadArrivesInOrderWithOnlyItsLastRedraw)
{
    Sinais hub;
    GuiReporter reporter(&hub);
    std::vector<QString> seen;
    QObject receiver;
    QObject::connect(&hub, &Sinais::log, &receiver, [&](const QString& text) { seen.push_back(text); });
    QObject::connect(&hub, &Sinais::status, &receiver, [&](const QString& text) { seen.push_back("status " + text); });
    QObject::connect(&hub, &Sinais::refresh_dados, &receiver, [&] { seen.push_back("redraw"); });
    // The GUI thread handles no event while the worker reports, so the burst is delivered at once.
    std::thread([&] {
        reporter.log("a");
        reporter.refresh_dados();
        reporter.status("b");
        reporter.refresh_dados();
        reporter.log("c");
    }).join();
    // Five reports should give four entries, because the first redraw gives way to the later one.
    // Waiting for at least four lets a surplus entry appear in the comparison below instead of
    // ending in a timeout.
    ASSERT_TRUE(test::run_events_until([&] { return seen.size() >= 4; }, 5s));
    EXPECT_EQ(seen, (std::vector<QString> { "a", "status b", "redraw", "c" }));

    // A later burst gets its own delivery and its own redraw.
    std::thread([&] { reporter.refresh_dados(); }).join();
    ASSERT_TRUE(test::run_events_until([&] { return seen.size() == 5; }, 5s));
    EXPECT_EQ(seen.back(), "redraw");
}

TEST(Hub, AnEmissionOnTheGuiThreadRunsItsSlotBeforeReturning)
{
    Sinais hub;
    GuiReporter reporter(&hub);
    int loads = 0;
    QObject receiver;
    QObject::connect(&hub, &Sinais::load_config, &receiver, [&] { ++loads; });
    // No event loop runs between this call and the check, so a queued delivery would leave loads
    // at 0.
    reporter.load_config();
    EXPECT_EQ(loads, 1);
}

TEST(Hub, FramesCarryTheirTextAndFlagsAcrossThreads)
{
    Sinais hub;
    GuiReporter reporter(&hub);
    std::vector<std::tuple<QString, QString, bool, bool>> frames;
    QObject receiver;
    const auto record = [&](const QString& which) {
        // The name is copied because the returned slot outlives the parameter of record; frames is
        // shared by reference.
        return [&, which](
                   const QString& msg, bool good, bool showhide) { frames.emplace_back(which, msg, good, showhide); };
    };
    QObject::connect(&hub, &Sinais::frame_login_status, &receiver, record("login"));
    QObject::connect(&hub, &Sinais::frame_config_status, &receiver, record("config"));
    QObject::connect(&hub, &Sinais::frame_lista_status, &receiver, record("lista"));
    std::thread([&] {
        reporter.frame_login_status("Logado Com Sucesso.", true, true);
        reporter.frame_config_status("Número: 1 | Perda ção", false, true);
        reporter.frame_lista_status("", true, false);
    }).join();
    ASSERT_TRUE(test::run_events_until([&] { return frames.size() == 3; }, 5s));
    EXPECT_EQ(frames[0], std::make_tuple(QString("login"), QString("Logado Com Sucesso."), true, true));
    EXPECT_EQ(frames[1], std::make_tuple(QString("config"), QString::fromUtf8("Número: 1 | Perda ção"), false, true));
    EXPECT_EQ(frames[2], std::make_tuple(QString("lista"), QString(), true, false));
}

TEST(Hub, ReportsAfterTheHubIsGoneAreDropped)
{
    auto hub = std::make_unique<Sinais>();
    GuiReporter reporter(hub.get());
    hub.reset();
    // No slot is left to observe these calls, so the test passes by returning from both normally.
    reporter.log("nobody listens");
    reporter.refresh_dados();
    SUCCEED();
}

} // namespace
} // namespace robo
