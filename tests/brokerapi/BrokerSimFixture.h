#pragma once

#include "brokerapi/BrokerAPI.h"
#include "brokersim/SimBroker.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace robo::brokerapi::test {

// A simulated broker on an ephemeral loopback port whose folder is the
// working directory: its "cacert.pem" is the trust file, and "Servidores.ini"
// points all three hosts at it. Process-wide client state starts fresh.
class BrokerSimFixture : public ::testing::Test
{
protected:
    static constexpr const char* kEmail = "ana@example.test";
    static constexpr const char* kPassword = "s3nh@ forte";

    void SetUp() override;
    void TearDown() override;

    // Writes "Servidores.ini" with all three hosts set to `host`.
    void write_hosts(const std::string& host);
    std::unique_ptr<BrokerAPI> make_client(const std::string& email = kEmail, const std::string& password = kPassword);
    // The received frames whose "name" is `name`, as raw text.
    std::vector<std::string> frames_named(const std::string& name) const;

    robo::test::TempDir m_dir;
    std::optional<robo::test::WorkingDirScope> m_cwd;
    std::unique_ptr<sim::SimBroker> m_sim;
};

} // namespace robo::brokerapi::test
