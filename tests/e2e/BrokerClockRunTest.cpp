// Whole runs against a broker whose "timeSync" no clock could show: a time
// far past any calendar now and then, or a clock that runs backwards. The
// program keeps running, each run ends by itself, and no order reaches the
// broker with another expiry than its signal's.
#include "SimulatedRun.h"

#include "config_models/ConfigFile.h"
#include "globais/Globais.h"
#include "globais/GlobalConfig.h"
#include "robot/control/FakeRunWindow.h"
#include "robot/control/RedefinirGlobais.h"
#include "robot/control/RobotControl.h"
#include "robot/execution/OrderExecution.h"
#include "support/RecordingReporter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

namespace robo::e2e {
namespace {

using namespace std::chrono;
using demo::DemoLayout;

// Two minutes at most for each wait, so a run that never ends fails the test instead of hanging
// it.
constexpr milliseconds kRealBound { 120000 };
constexpr const char* kNotSent = "Ordem Não Enviada: Horário Da Corretora Divergente.";

// Each record's status once every one has ended and no result is awaited.
std::optional<std::vector<std::string>> ended_statuses(std::size_t expected)
{
    // An empty result means "not yet", which lets the caller poll this function until the run has
    // settled.
    if (orders_awaiting_result() > 0) {
        return std::nullopt;
    }
    Globais& state = globais();
    // The run's own threads change these records, so the lock is held for the whole walk and the
    // statuses belong to one moment.
    const std::lock_guard lock(state.lock);
    std::vector<std::string> out;
    for (const auto& [key, records] : state.sinais) {
        for (const auto& record : records) {
            // The cancel flag marks a record as over however it ended: traded rows with a Win or
            // Loss status carry it too.
            if (!record->cancel) {
                return std::nullopt;
            }
            out.push_back(record->situacao);
        }
    }
    // The count guards against a schedule not filled yet: with no records the loops find nothing
    // unfinished and would report an ended run.
    return out.size() == expected ? std::optional(out) : std::nullopt;
}

// Counts order messages rather than opened options, so an order the broker received but did not
// open is seen as well.
int order_frames_received(const sim::SimBroker& broker)
{
    int frames = 0;
    for (const auto& [key, tally] : broker.order_tally()) {
        frames += tally.frames;
    }
    return frames;
}

class BrokerClockRun : public ::testing::Test
{
protected:
    static constexpr int kSignals = 2;

    BrokerClockRun()
        : world(DemoLayout::Standard, kSignals)
    {
        // The globals belong to the whole process, so what an earlier test left is cleared before
        // the configuration is loaded.
        redefinir_globais();
        EXPECT_TRUE(loadconfig());
    }
    ~BrokerClockRun() override
    {
        // The log is printed here because the reporter member still exists while the destructor's
        // body runs.
        if (HasFailure()) {
            std::cerr << "run log:\n" << ::testing::PrintToString(reporter->logs()) << '\n';
        }
        redefinir_globais();
    }

    // Runs the list to its end; the statuses the signals ended with.
    std::vector<std::string> runToTheEnd()
    {
        RunEnvironment env;
        env.reporter = reporter;
        env.window = std::make_shared<test::FakeRunWindow>();
        RobotControl control(env);
        // EXPECT is used because the ASSERT macros return without a value and so do not compile in
        // a function that returns one.
        EXPECT_TRUE(control.iniciar_button(world.form()));
        std::vector<std::string> ended;
        EXPECT_TRUE(reporter->wait_until(
            [&] {
                if (const auto now = ended_statuses(world.signal_list().size())) {
                    ended = *now;
                    return true;
                }
                return false;
            },
            kRealBound));
        // The stop comes only after every signal has ended, so the statuses are the run's own work
        // and not the effect of stopping it.
        control.parar();
        // Stopping is not immediate; waiting here lets the run finish before control is destroyed
        // and before the test reads the broker's final counts.
        EXPECT_TRUE(reporter->wait_until([&] { return !control.run_in_progress(); }, kRealBound));
        return ended;
    }

    SimulatedRun world;
    std::shared_ptr<test::RecordingReporter> reporter = std::make_shared<test::RecordingReporter>();
};

TEST_F(BrokerClockRun, AHugeBrokerTimeIsRefusedAndEverySignalTradesOnItsOwnExpiry)
{
    sim::SimBroker& broker = world.broker();
    broker.scenario().clock.every_other_huge = true;

    const std::vector<std::string> ended = runToTheEnd();

    // If the wait timed out the list is empty, and the loop below would pass without checking
    // anything.
    ASSERT_EQ(ended.size(), world.signal_list().size());
    for (const std::string& status : ended) {
        // rfind with position 0 matches only at the start of the status, so the outcome must be
        // its first word.
        EXPECT_TRUE(status.rfind("Win ", 0) == 0 || status.rfind("Loss ", 0) == 0 || status.rfind("Equal ", 0) == 0)
            << status;
    }
    const auto options = broker.opened_options();
    ASSERT_EQ(options.size(), world.signal_list().size());
    for (const auto& signal : world.signal_list()) {
        // Options are matched to signals by asset, which works as long as each signal in the list
        // has its own.
        const auto option
            = std::find_if(options.begin(), options.end(), [&](const auto& o) { return o.asset == signal.par; });
        ASSERT_NE(option, options.end()) << signal.par;
        // The option must expire one minute after the signal's local time, turned into epoch
        // seconds: a 10:00 signal expires at 10:01, whatever time the broker claimed.
        EXPECT_EQ(option->expiry, static_cast<std::int64_t>(epoch_from_local(signal.when + minutes(1))));
        EXPECT_NE(option->kind, "binary") << "a one-minute signal is never a quarter-hour option";
    }
    // Two signals make two options, so a third order frame, such as a repeated send, would fail
    // here.
    EXPECT_EQ(order_frames_received(broker), static_cast<int>(options.size()));
}

TEST_F(BrokerClockRun, ABackwardsBrokerClockSendsNoOrderAndEndsEachSignalSayingWhy)
{
    sim::SimBroker& broker = world.broker();
    // Set before the run starts, so the clock already misbehaves when the robot first connects.
    broker.scenario().clock.step_back_ms = 31000;

    const std::vector<std::string> ended = runToTheEnd();

    const int received = order_frames_received(broker);
    std::cout << "[clock] backwards by 31 s a timeSync: orders the broker received " << received << ", options opened "
              << broker.opened_options().size() << '\n';
    // Prints nothing when the test passes; on a failure it shows which expiry each wrongly opened
    // option was given.
    for (const auto& option : broker.opened_options()) {
        std::cout << "[clock]   " << option.asset << ' ' << option.kind << " expiring "
                  << format_datetime(local_from_epoch(static_cast<double>(option.expiry))) << '\n';
    }
    // Zero frames is stricter than zero options: it also rules out an order that was sent and then
    // turned down by the broker.
    EXPECT_EQ(received, 0);
    EXPECT_TRUE(broker.opened_options().empty());
    ASSERT_EQ(ended.size(), world.signal_list().size());
    for (const std::string& status : ended) {
        EXPECT_EQ(status, kNotSent);
    }
    const auto logs = reporter->logs();
    const auto told = std::count_if(
        logs.begin(), logs.end(), [](const std::string& line) { return line.find(kNotSent) != std::string::npos; });
    // One line for each of the two signals: the reason is neither left out nor repeated.
    EXPECT_EQ(told, kSignals);
    // An order that was held back must not also be reported as one the broker failed to answer.
    EXPECT_EQ(std::count_if(logs.begin(), logs.end(),
                  [](const std::string& line) { return line.find("Sem Resposta") != std::string::npos; }),
        0);
}

} // namespace
} // namespace robo::e2e
