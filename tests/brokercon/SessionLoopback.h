/*
 * Runs a real BrokerSession against a simulated broker on loopback, all inside one temporary
 * folder that is also the working directory. SetUp clears the process-wide state, starts the
 * broker, writes Servidores.ini to point at it and installs the market; a test then calls
 * session() for a bare session or running() for one that is logged in and ready to trade. TearDown
 * closes the session before the broker and then searches the robot's files for the password and
 * the session id. The helpers read the broker's books and the robot's logs, so a test can compare
 * both sides.
 */
#pragma once

#include "brokerapi/GlobalValue.h"
#include "brokerapi/ReplySlots.h"
#include "brokerapi/facade/BrokerFacade.h"
#include "brokercon/BrokerFacadeFactory.h"
#include "brokercon/BrokerSession.h"
#include "brokersim/SimBroker.h"
#include "brokersim/channels/ChannelHandlers.h"
#include "brokersim/market/TradingMarket.h"
#include "support/TempDir.h"
#include "util/Text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace robo::test {

// A robot session trading over loopback TLS with the simulated broker and its
// market, in a fresh working folder (cacert.pem, Servidores.ini, the logs).
// Every test ends by checking that no file the robot wrote holds a secret.
class SessionLoopback : public ::testing::Test
{
protected:
    static constexpr const char* kEmail = "robo@example.com";
    // TearDown looks for this exact text in the robot's files, so it must not be a string the
    // robot would write for another reason.
    static constexpr const char* kPassword = "Sup3r-s3nh@";

    void SetUp() override
    {
        // Both singletons outlive a test; without the resets, a session id or a reply of the
        // previous test would still be there.
        brokerapi::GlobalValue::instance().reset_for_tests();
        brokerapi::ReplySlots::shared().reset_for_tests();
        // Must come before a session is made, since the robot finds its files through the working
        // directory.
        m_cwd.emplace(m_dir.path());
        sim::SimOptions options;
        options.dir = m_dir.path();
        options.timesync_interval = std::chrono::milliseconds(100);
        m_sim = std::make_unique<sim::SimBroker>(options);
        m_sim->add_account(kEmail, kPassword);
        m_sim->start();
        writeServers(m_sim->host());
        // Plain answers for every channel; the market then takes over its own.
        sim::register_channel_handlers(*m_sim);
        sim::MarketOptions market;
        market.tick = std::chrono::milliseconds(50);
        m_market = sim::install_market(*m_sim, market);
    }

    void TearDown() override
    {
        // Read while the session still exists, so that the search below knows which id to look
        // for.
        const std::optional<std::string> ssid = brokerapi::GlobalValue::instance().SSID(kEmail);
        // The session goes first: it closes its connection while the broker still runs, and what
        // it logs on closing is in the files before they are searched.
        m_session.reset();
        m_market.reset();
        m_sim->stop();
        for (const auto& [file, text] : robotFiles()) {
            EXPECT_EQ(text.find(kPassword), std::string::npos) << file;
            // An empty id would be found at position 0 of whatever text is searched and fail the
            // test for nothing.
            if (ssid && !ssid->empty()) {
                EXPECT_EQ(text.find(*ssid), std::string::npos) << file;
            }
        }
        m_cwd.reset();
    }

    void writeServers(const std::string& host) const
    {
        TempDir::write(m_dir / "Servidores.ini",
            "[SERVIDORES]\ncorretora=" + host + "\nautenticacao=" + host + "\neventos=" + host + "\n");
    }

    BrokerSession& session(const std::string& email = kEmail, const std::string& password = kPassword,
        const BrokerSession::FacadeFactory& factory = make_broker_facade)
    {
        // The new session is built before the assignment destroys the old one. References from an
        // earlier call, and those from facade(), end here.
        m_session = std::make_unique<BrokerSession>(email, password, factory);
        return *m_session;
    }

    // A session of the run: logged in, demo balance, "buy" channel open. Tests
    // of the bounds give the facade shorter ones.
    BrokerSession& running(const std::optional<FacadeTimings>& timings = std::nullopt)
    {
        // Without timings the usual factory is used. The lambda holds its own copy of the timings,
        // so it does not depend on this call's argument.
        BrokerSession& s = !timings
            ? session()
            : session(kEmail, kPassword, [timings](const std::string& email, const std::string& password) {
                  return std::make_unique<BrokerFacade>(email, password, *timings);
              });
        const LoginStatus status = s.login();
        // An ASSERT macro needs a function returning void, so a failed login is noted here and the
        // steps below still run.
        EXPECT_TRUE(status.logged) << status.logged_msg;
        // The mode is chosen before the balances are read, so the initial balance is that of the
        // demo account.
        s.trocar_modo("demo");
        s.set_initial_config();
        s.set_operacao_channel("buy");
        return s;
    }

    // Needs a session made before; the cast throws std::bad_cast if its factory built another kind
    // of facade.
    BrokerFacade& facade() { return dynamic_cast<BrokerFacade&>(m_session->corretora()); }

    double amountOf(int balanceType) const
    {
        // The account is there because SetUp added it under this address.
        const std::optional<sim::SimAccount> account = m_sim->accounts().find(kEmail);
        for (const sim::SimBalance& balance : account->balances) {
            if (balance.type == balanceType) {
                return balance.amount;
            }
        }
        ADD_FAILURE() << "no balance of type " << balanceType;
        return 0;
    }

    // Order-log entries without their time prefix.
    std::vector<std::string> logEntries() const
    {
        std::vector<std::string> entries;
        for (const auto& [file, text] : robotFiles()) {
            if (file.find("erro_log_") == std::string::npos) {
                continue;
            }
            for (const std::string& line : split(text, "\n")) {
                if (!line.empty()) {
                    // Cuts the 27 characters of the time prefix without checking them. Each line
                    // of the file counts as one entry, so a message that broke the line would show
                    // up as two.
                    entries.push_back(line.size() > 27 ? line.substr(27) : line);
                }
            }
        }
        return entries;
    }

    // The logs and error files the robot writes in its folder, by name.
    std::vector<std::pair<std::string, std::string>> robotFiles() const
    {
        std::vector<std::pair<std::string, std::string>> files;
        for (const char* name : { "erros.txt", "error_init.txt" }) {
            if (std::filesystem::exists(m_dir / name)) {
                files.emplace_back(name, TempDir::read(m_dir / name));
            }
        }
        if (std::filesystem::is_directory(m_dir / "Logs")) {
            for (const auto& entry : std::filesystem::directory_iterator(m_dir / "Logs")) {
                files.emplace_back(entry.path().filename().string(), TempDir::read(entry.path()));
            }
        }
        return files;
    }

    // Members are destroyed from the last to the first, so even without TearDown the session goes
    // before the market and the broker, and the folder goes last.
    TempDir m_dir;
    std::optional<WorkingDirScope> m_cwd;
    std::unique_ptr<sim::SimBroker> m_sim;
    std::shared_ptr<sim::TradingMarket> m_market;
    std::unique_ptr<BrokerSession> m_session;
};

} // namespace robo::test
