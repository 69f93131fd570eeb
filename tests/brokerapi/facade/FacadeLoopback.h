#pragma once

#include "brokerapi/Constants.h"
#include "brokerapi/GlobalValue.h"
#include "brokerapi/ReplySlots.h"
#include "brokerapi/facade/BrokerFacade.h"
#include "brokersim/SimBroker.h"
#include "brokersim/channels/ChannelHandlers.h"
#include "brokersim/market/TradingMarket.h"
#include "support/Eventually.h"
#include "support/ShiftedClock.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace robo::test {

inline constexpr const char* kEmail = "trader@example.com";
inline constexpr const char* kPassword = "s3cret-pass";

// A facade connected over loopback TLS to the simulated broker with its market.
class FacadeLoopback : public ::testing::Test
{
protected:
    void SetUp() override
    {
        brokerapi::GlobalValue::instance().reset_for_tests();
        brokerapi::ReplySlots::shared().reset_for_tests();
        m_cwd.emplace(m_dir.path());
        m_clockScope.emplace(m_clock);
        sim::SimOptions options;
        options.dir = m_dir.path();
        options.seed = 7;
        options.timesync_interval = std::chrono::milliseconds(100);
        m_sim = std::make_unique<sim::SimBroker>(options);
        m_sim->add_account(kEmail, kPassword);
        m_sim->start();
        const std::string host = m_sim->host();
        TempDir::write(m_dir / "Servidores.ini",
            "[SERVIDORES]\ncorretora=" + host + "\nautenticacao=" + host + "\neventos=" + host + "\n");
        // Plain answers for every channel; the market then takes over its own.
        sim::register_channel_handlers(*m_sim);
        sim::MarketOptions market;
        market.seed = 7;
        market.tick = std::chrono::milliseconds(50);
        m_market = sim::install_market(*m_sim, market);
    }

    void TearDown() override
    {
        brokerapi::reset_actives();
        m_facade.reset();
        m_market.reset();
        m_sim->stop();
        m_sim.reset();
        m_cwd.reset();
        m_clockScope.reset();
    }

    // Time passes for the facade and the broker alike, and the market beats at
    // once. An order placed after it keeps the two clocks agreeing, as the
    // facade asks before it sends one; advance() moves the broker's alone.
    void pass_time(std::chrono::seconds by)
    {
        m_clock->shift(by);
        m_market->tick();
    }

    BrokerFacade& facade(FacadeTimings timings = {})
    {
        if (!m_facade) {
            m_facade = std::make_unique<BrokerFacade>(kEmail, kPassword, timings);
        }
        return *m_facade;
    }

    BrokerFacade& connected(FacadeTimings timings = {})
    {
        BrokerFacade& f = facade(timings);
        const FacadeStatus status = f.connect();
        EXPECT_TRUE(status.check) << status.reason.value_or("");
        // The last frame of the login road; later assertions see every frame before it.
        EXPECT_TRUE(
            m_sim->wait_for_frame([](const nlohmann::json& frame) { return frame.value("name", "") == "setOptions"; },
                std::chrono::seconds(10)));
        return f;
    }

    // Every frame the broker received, parsed, in arrival order.
    std::vector<nlohmann::json> received() const
    {
        std::vector<nlohmann::json> frames;
        for (const auto& text : m_sim->received_frames()) {
            auto frame = nlohmann::json::parse(text, nullptr, false);
            if (!frame.is_discarded()) {
                frames.push_back(std::move(frame));
            }
        }
        return frames;
    }

    // Whether the frame's name, or its operation's name, is `name`.
    static bool named(const nlohmann::json& frame, const std::string& name)
    {
        const auto& msg = frame.value("msg", nlohmann::json());
        return frame.value("name", "") == name || (msg.is_object() && msg.value("name", nlohmann::json()) == name);
    }

    std::vector<nlohmann::json> sent(const std::string& name) const
    {
        std::vector<nlohmann::json> found;
        for (auto& frame : received()) {
            if (named(frame, name)) {
                found.push_back(std::move(frame));
            }
        }
        return found;
    }

    // The order's "position-changed" frame: it travels on its own beside the order's answer,
    // so a test that needs it right after the order waits for it. Null if it never came.
    static nlohmann::json position_frame(BrokerFacade& f, std::int64_t order)
    {
        nlohmann::json frame;
        eventually([&] {
            frame = f.get_async_order(order).value("position-changed", nlohmann::json());
            return !frame.is_null();
        });
        return frame;
    }

    // The digital order's result once its closing "position-changed" push has come
    // (it travels on its own, after the order's answer); empty if it never did.
    static std::optional<DigitalWinResult> closed_digital(BrokerFacade& f, std::int64_t order)
    {
        std::optional<DigitalWinResult> result;
        if (!eventually([&] { return (result = f.check_win_digital_v2(order)) && result->closed; })) {
            return std::nullopt;
        }
        return result;
    }

    // The frames named `name` once at least `count` of them have reached the broker
    // (sending is asynchronous); fewer only when the bound passed first.
    std::vector<nlohmann::json> sent_at_least(const std::string& name, std::size_t count) const
    {
        eventually([&] { return sent(name).size() >= count; }, m_sim->activity());
        return sent(name);
    }

    // The frames named `name` on the newest connection: those after its last "ssid" frame.
    std::vector<nlohmann::json> sent_since_login(const std::string& name) const
    {
        std::vector<nlohmann::json> found;
        for (auto& frame : received()) {
            if (frame.value("name", "") == "ssid") {
                found.clear();
            } else if (named(frame, name)) {
                found.push_back(std::move(frame));
            }
        }
        return found;
    }

    sim::SimAccount account() const { return *m_sim->accounts().find(kEmail); }
    std::int64_t balance_id_of(int type) const
    {
        for (const auto& b : account().balances) {
            if (b.type == type) {
                return b.id;
            }
        }
        return -1;
    }
    double amount_of(std::int64_t balanceId) const { return account().balance(balanceId)->amount; }

    TempDir m_dir;
    std::shared_ptr<ShiftedClock> m_clock = std::make_shared<ShiftedClock>();
    std::optional<ScopedClockOverride> m_clockScope;
    std::optional<WorkingDirScope> m_cwd;
    std::unique_ptr<sim::SimBroker> m_sim;
    std::shared_ptr<sim::TradingMarket> m_market;
    std::unique_ptr<BrokerFacade> m_facade;
};

} // namespace robo::test
