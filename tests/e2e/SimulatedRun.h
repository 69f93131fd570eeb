#pragma once

#include "brokersim/ScaledClock.h"
#include "brokersim/SimBroker.h"
#include "brokersim/market/TradingMarket.h"
#include "demo/DemoFolder.h"
#include "robot/control/RobotControl.h"

#include "support/TempDir.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace robo::e2e {

// The time scale of the end-to-end runs: minutes of trading pass in seconds,
// while the broker's two-second windows around an expiry still last 100 ms of
// real time.
inline constexpr double kTimeScale = 20.0;

// One settled order as the simulated broker booked it.
struct BrokerOrder
{
    std::string par;
    std::string outcome; // "win", "loose" or "equal"
    double profit = 0.0; // what the account gained or lost

    // The status the robot gives a first entry that ended so.
    std::string first_entry_status() const;
};

// The order placed on `par`, when there is exactly one.
std::optional<BrokerOrder> only_order_on(const std::vector<BrokerOrder>& orders, const std::string& par);

// A run's world: the process clock scaled and started shortly after a minute
// began, the simulated broker in this process on a loopback port with a demo
// account, and the robot's working folder prepared for it (and made the
// working directory) with demo signals due in the next minutes.
class SimulatedRun
{
public:
    static constexpr const char* kEmail = "demo@example.com";

    // With `sameMinute` every signal falls in the first one's minute.
    SimulatedRun(demo::DemoLayout layout, int signals, bool sameMinute = false);
    ~SimulatedRun();

    const std::vector<demo::DemoSignal>& signal_list() const { return m_signals; }
    sim::SimBroker& broker() { return *m_broker; }
    sim::TradingMarket& market() { return *m_market; }

    // The demo account's password, made for this run.
    std::string password() const { return m_password; }
    // The window's start form for this run: the demo login, its list file and the list's day.
    RunForm form(bool mt4 = false) const;
    // The practice balance of the demo account.
    double practice_balance() const;
    // Every settled order, binary and digital, in no particular order.
    std::vector<BrokerOrder> settled_orders() const;

private:
    test::TempDir m_dir;
    std::shared_ptr<sim::ScaledClock> m_clock;
    std::optional<ScopedClockOverride> m_clockScope;
    std::unique_ptr<sim::SimBroker> m_broker;
    std::shared_ptr<sim::TradingMarket> m_market;
    std::optional<test::WorkingDirScope> m_cwd;
    std::vector<demo::DemoSignal> m_signals;
    std::string m_password;
};

} // namespace robo::e2e
