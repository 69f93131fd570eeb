/*
 * Builds and takes down the world of an end-to-end run, and reads the broker's books for the tests
 * to compare with the robot's. The constructor works in a fixed order: clear shared state, install
 * the scaled clock, start broker and market on it, then write the robot's folder with the broker's
 * host and certificate and enter it. The remaining methods supply the start form and turn the
 * broker's balances and orders into plain values.
 */
#include "SimulatedRun.h"

#include "brokerapi/GlobalValue.h"
#include "brokerapi/ReplySlots.h"
#include "brokersim/RandomToken.h"
#include "brokersim/channels/ChannelHandlers.h"
#include "support/FastClock.h"

#include <gtest/gtest.h>

namespace robo::e2e {

using namespace std::chrono;

std::string BrokerOrder::first_entry_status() const
{
    // Whatever is neither "win" nor "loose" is reported as Equal.
    const char* head = outcome == "win" ? "Win" : outcome == "loose" ? "Loss" : "Equal";
    return std::string(head) + " 1° Entrada.";
}

std::optional<BrokerOrder> only_order_on(const std::vector<BrokerOrder>& orders, const std::string& par)
{
    std::optional<BrokerOrder> found;
    for (const auto& order : orders) {
        if (order.par == par) {
            // A second match gives up at once, so the caller gets the same empty answer for no
            // order and for several.
            if (found) {
                return std::nullopt;
            }
            found = order;
        }
    }
    return found;
}

SimulatedRun::SimulatedRun(demo::DemoLayout layout, int signals, bool sameMinute)
{
    // Both objects are shared by the whole process, so replies and values of an earlier run would
    // otherwise still be there for this one.
    brokerapi::GlobalValue::instance().reset_for_tests();
    brokerapi::ReplySlots::shared().reset_for_tests();

    // Every run starts at the same simulated moment, a weekday morning thirty
    // seconds into a minute: its signals never cross midnight, and the
    // simulated market, whose prices follow the clock, repeats its outcomes.
    m_clock = test::fast_clock_from(make_datetime(2026, 3, 10, 10, 0, 30), kTimeScale);
    // The override has to be in place before the broker is built and before local_now() dates the
    // signals; otherwise they would follow different clocks.
    m_clockScope.emplace(m_clock);

    sim::SimOptions options;
    options.dir = m_dir / "broker";
    // One simulated second in real time: 1000 / 20 gives 50 ms. The market's tick below uses the
    // same interval.
    options.timesync_interval = milliseconds(static_cast<int>(1000 / kTimeScale));
    m_broker = std::make_unique<sim::SimBroker>(options);
    m_password = sim::random_hex(12);
    m_broker->add_account(kEmail, m_password);
    m_broker->start();
    sim::register_channel_handlers(*m_broker);
    sim::MarketOptions market;
    market.tick = options.timesync_interval;
    m_market = sim::install_market(*m_broker, market);

    demo::DemoFolderPlan plan;
    plan.dir = m_dir / "robo";
    plan.broker_host = m_broker->host();
    plan.ca_file = m_broker->ca_file();
    plan.email = kEmail;
    plan.layout = layout;
    // A minute more than a user needs: the window's start-up and a loaded
    // machine must not push the click past the minute the run would cancel.
    plan.signal_list = demo::demo_signals(local_now() + minutes(1), signals);
    if (sameMinute) {
        for (auto& signal : plan.signal_list) {
            signal.when = plan.signal_list.front().when;
        }
    }
    // Copied after any change to a single minute, so signal_list() agrees with the file. If under
    // 10 simulated seconds have passed since 10:00:30, the schedule is computed from before
    // 10:01:40 and the first signal falls at 10:03.
    m_signals = plan.signal_list;
    const auto written = demo::prepare_demo_folder(plan);
    if (!written.ok) {
        ADD_FAILURE() << written.error;
    }
    // Entered last, since the folder exists only once it has been prepared.
    m_cwd.emplace(plan.dir);
}

SimulatedRun::~SimulatedRun()
{
    // The market goes before the broker it was installed on. The working directory is left here,
    // before m_dir is destroyed as the last of the members.
    m_market.reset();
    m_broker->stop();
    m_cwd.reset();
}

RunForm SimulatedRun::form(bool mt4) const
{
    RunForm f;
    f.email = kEmail;
    // SecretText is built from a copy, so m_password stays as it is for password() and for later
    // forms.
    std::string senha = m_password;
    f.senha = std::make_shared<SecretText>(senha);
    // Relative to the working directory, so the form is only usable while this object keeps the
    // prepared folder current.
    f.local_lista = "./lista.txt";
    f.dia = static_cast<int>(static_cast<unsigned>(year_month_day { floor<days>(m_signals.front().when) }.day()));
    f.mt4 = mt4;
    return f;
}

double SimulatedRun::practice_balance() const
{
    const auto account = m_broker->accounts().find(kEmail);
    for (const auto& balance : account->balances) {
        if (balance.type == sim::kPracticeBalance) {
            return balance.amount;
        }
    }
    ADD_FAILURE() << "the demo account has no practice balance";
    return 0.0;
}

std::vector<BrokerOrder> SimulatedRun::settled_orders() const
{
    std::map<std::int64_t, std::string> names;
    for (const auto& asset : m_broker->market().assets()) {
        names[asset.id] = asset.name;
    }
    std::vector<BrokerOrder> orders;
    for (const auto& settled : m_market->settled_options()) {
        // The profit is what came back less what was staked: a stake of 10 with a payback of 18
        // gives 8, and with a payback of 0 gives -10.
        orders.push_back({ names[settled.option.active_id], settled.outcome, settled.payback - settled.option.stake });
    }
    for (const auto& order : m_market->digital_orders()) {
        // Digital orders still open are left out, so the number of orders returned can grow while
        // a run goes on.
        if (order.closed) {
            orders.push_back({ names[order.active_id], order.close_profit > 0.0 ? "win" : "loose",
                order.close_profit - order.amount });
        }
    }
    return orders;
}

} // namespace robo::e2e
