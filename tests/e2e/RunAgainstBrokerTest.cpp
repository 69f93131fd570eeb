// A whole run of the robot's control and order execution against the
// simulated broker, on a clock both share: start, login, list, every signal
// traded and settled, stop, reset.
#include "SimulatedRun.h"

#include "config_models/ConfigFile.h"
#include "globais/Globais.h"
#include "globais/GlobalConfig.h"
#include "robot/control/FakeRunWindow.h"
#include "robot/control/RedefinirGlobais.h"
#include "robot/control/RobotControl.h"
#include "support/RecordingReporter.h"
#include "util/Numbers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>

namespace robo::e2e {
namespace {

using namespace std::chrono;
using demo::DemoLayout;

// At the simulated clock's scale of 20, 120 s of real time span 40 simulated minutes, far more
// than signals due within the next few minutes need.
constexpr milliseconds kRealBound { 120000 };

// A copy of what the test compares, taken under the lock, so that the records can change or be
// reset afterwards without affecting it.
struct SettledSignal
{
    std::string par;
    std::string situacao;
    double ganho = 0.0;
};

// The schedule's records once each one's outcome is known, else nothing.
std::optional<std::vector<SettledSignal>> settled_signals(std::size_t expected)
{
    // The lock is held for the whole pass, so the records are read as one consistent snapshot.
    Globais& state = globais();
    const std::lock_guard lock(state.lock);
    std::vector<SettledSignal> out;
    for (const auto& [key, records] : state.sinais) {
        for (const auto& record : records) {
            const bool outcome = record->situacao.rfind("Win ", 0) == 0 || record->situacao.rfind("Loss ", 0) == 0
                || record->situacao.rfind("Equal ", 0) == 0;
            // An outcome text alone is not enough: the record's cancel flag must be set too. One
            // open record makes the whole answer nothing, so callers never see a partly settled
            // list.
            if (!outcome || !record->cancel) {
                return std::nullopt;
            }
            out.push_back({ record->par, record->situacao, record->ganho.as_double() });
        }
    }
    // A worker closes its signal first and counts its outcome right after.
    const auto counted = std::count_if(
        out.begin(), out.end(), [](const SettledSignal& s) { return s.situacao.rfind("Equal ", 0) != 0; });
    // The size check keeps an empty or partly loaded schedule from passing as settled. The sum
    // check waits for the counters: with one Win, one Loss and one Equal, wins plus hits must
    // reach 2, since an Equal is counted in neither.
    if (out.size() != expected || state.wins.load() + state.hits.load() != counted) {
        return std::nullopt;
    }
    return out;
}

class RunAgainstBroker : public ::testing::TestWithParam<DemoLayout>
{
protected:
    // The member world is built before this body runs, so the working directory already holds the
    // prepared folder when loadconfig reads from it. The global state is cleared first because it
    // outlives each test.
    RunAgainstBroker()
        : world(GetParam(), 3)
    {
        redefinir_globais();
        EXPECT_TRUE(loadconfig());
    }
    ~RunAgainstBroker() override
    {
        // The log is printed only after a failure, and here the reporter still exists: members are
        // destroyed after this body.
        if (HasFailure()) {
            std::cerr << "run log:\n" << ::testing::PrintToString(reporter->logs()) << '\n';
        }
        redefinir_globais();
    }

    SimulatedRun world;
    std::shared_ptr<test::RecordingReporter> reporter = std::make_shared<test::RecordingReporter>();
    std::shared_ptr<test::FakeRunWindow> window = std::make_shared<test::FakeRunWindow>();
};

TEST_P(RunAgainstBroker, EverySignalTradesSettlesAndMatchesTheBrokersBooks)
{
    RunEnvironment env;
    env.reporter = reporter;
    env.window = window;
    RobotControl control(env);
    // The form's list type has to match the layout the folder was written in, because both refer
    // to the same lista.txt.
    ASSERT_TRUE(control.iniciar_button(world.form(GetParam() == DemoLayout::Mt4)));

    std::vector<SettledSignal> settled;
    ASSERT_TRUE(reporter->wait_until(
        [&] {
            // The snapshot that satisfies the wait is kept and compared later, instead of reading
            // the records a second time.
            const auto now = settled_signals(world.signal_list().size());
            if (now) {
                settled = *now;
            }
            return now.has_value();
        },
        kRealBound));

    // The robot's books against the broker's, order by order.
    const auto orders = world.settled_orders();
    ASSERT_EQ(orders.size(), world.signal_list().size());
    int brokerWins = 0;
    int brokerLosses = 0;
    double brokerProfit = 0.0;
    for (const auto& signal : settled) {
        SCOPED_TRACE(signal.par + " " + signal.situacao);
        // Records and orders come in different sequences, so they are paired by par. Two orders on
        // one par give no value, which makes a signal traded twice fail here.
        const auto order = only_order_on(orders, signal.par);
        ASSERT_TRUE(order.has_value());
        EXPECT_EQ(signal.situacao, order->first_entry_status());
        EXPECT_DOUBLE_EQ(round2(signal.ganho), round2(order->profit));
        // The comparison adds 1 or 0, so an equal order raises neither count, just as in the
        // robot's counters.
        brokerWins += order->outcome == "win";
        brokerLosses += order->outcome == "loose";
        brokerProfit += order->profit;
    }
    // The totals are read before the stop, because the reset that follows it clears them.
    Globais& state = globais();
    EXPECT_EQ(state.wins.load(), brokerWins);
    EXPECT_EQ(state.hits.load(), brokerLosses);
    EXPECT_DOUBLE_EQ(round2(state.ganho.get().as_double()), round2(brokerProfit));
    EXPECT_DOUBLE_EQ(state.saldo_atual.get().as_double(), round2(world.practice_balance()));

    control.parar();
    ASSERT_TRUE(reporter->wait_until([&] { return !control.run_in_progress(); }, kRealBound));
    const auto logs = reporter->logs();
    EXPECT_NE(std::find(logs.begin(), logs.end(), "Logado Com Sucesso."), logs.end());
    EXPECT_NE(std::find(logs.begin(), logs.end(), "O Robo Foi PARADO."), logs.end());
    // Reset: the next run starts from nothing.
    EXPECT_EQ(state.wins.load(), 0);
    EXPECT_EQ(state.hits.load(), 0);
    // Looks at the type of the number, not its amount.
    EXPECT_TRUE(state.ganho.get().is_int());
    {
        // The map of signals needs the lock, unlike the counters above, which are loaded one by
        // one.
        const std::lock_guard lock(state.lock);
        EXPECT_TRUE(state.sinais.empty());
    }
    const auto changes = window->lines();
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.back(), "salvar 1");
}

// Runs the test once per list layout; the lambda gives each instance a readable name in place of
// an index.
INSTANTIATE_TEST_SUITE_P(ListLayouts, RunAgainstBroker, ::testing::Values(DemoLayout::Standard, DemoLayout::Mt4),
    [](const auto& info) { return info.param == DemoLayout::Mt4 ? "Mt4" : "Standard"; });

} // namespace
} // namespace robo::e2e
