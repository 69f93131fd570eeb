/*
 * Gives each test a simulated broker with one account, a temporary working directory and a
 * settings file that points there. Clients built afterwards find the simulator through that file,
 * and the frames it received can be picked out by name.
 */
#include "BrokerSimFixture.h"

#include "brokerapi/GlobalValue.h"
#include "brokerapi/ReplySlots.h"

namespace robo::brokerapi::test {

void BrokerSimFixture::SetUp()
{
    // These objects are shared by the whole process, so values left by an earlier test would
    // otherwise show up in this one.
    GlobalValue::instance().reset_for_tests();
    ReplySlots::shared().reset_for_tests();
    // Settings are looked up in the working directory, so this comes before any client is made.
    m_cwd.emplace(m_dir.path());
    sim::SimOptions options;
    options.dir = m_dir.path();
    options.timesync_interval = std::chrono::milliseconds(50);
    m_sim = std::make_unique<sim::SimBroker>(options);
    m_sim->start();
    m_sim->add_account(kEmail, kPassword);
    write_hosts(m_sim->host());
}

void BrokerSimFixture::TearDown()
{
    m_sim->stop();
    m_cwd.reset();
}

void BrokerSimFixture::write_hosts(const std::string& host)
{
    // One simulator plays all three hosts, so the keys carry the same address.
    robo::test::TempDir::write(m_dir / "Servidores.ini",
        "[SERVIDORES]\ncorretora=" + host + "\nautenticacao=" + host + "\neventos=" + host + "\n");
}

std::unique_ptr<BrokerAPI> BrokerSimFixture::make_client(const std::string& email, const std::string& password)
{
    auto client = std::make_unique<BrokerAPI>("", email, password);
    client->timeouts.open = std::chrono::seconds(10);
    client->timeouts.ssid = std::chrono::seconds(10);
    client->timeouts.clock = std::chrono::seconds(10);
    return client;
}

std::vector<std::string> BrokerSimFixture::frames_named(const std::string& name) const
{
    std::vector<std::string> named;
    for (const auto& text : m_sim->received_frames()) {
        // With exceptions off, text that is not JSON parses to a discarded value, which
        // is_object() then filters out.
        auto frame = nlohmann::json::parse(text, nullptr, false);
        if (frame.is_object() && frame.value("name", "") == name)
            named.push_back(text);
    }
    return named;
}

} // namespace robo::brokerapi::test
