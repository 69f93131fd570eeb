#pragma once

#include "brokersim/ListRoutes.h"
#include "brokersim/SimBroker.h"
#include "gui/download/ListRequest.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace robo::test {

// The simulated broker's list endpoint on a loopback port, its lists kept in
// a temporary folder, and fetch options that trust its throw-away CA.
class ListServerFixture : public ::testing::Test
{
protected:
    ListServerFixture()
    {
        sim::SimOptions options;
        options.dir = m_dir.path() / "sim";
        broker = std::make_unique<sim::SimBroker>(options);
        broker->start();
        sim::register_list_routes(*broker, lists());
        std::filesystem::create_directories(lists());
        fetch.url = url("/listas");
        fetch.ca_file = broker->ca_file();
        fetch.connect_timeout = std::chrono::milliseconds(2000);
        fetch.total_timeout = std::chrono::milliseconds(3000);
    }

    std::filesystem::path lists() const { return m_dir.path() / "listas"; }

    void put_list(const std::string& key, const std::string& text) const
    {
        TempDir::write(lists() / sim::list_file_name(key), text);
    }

    std::string url(const std::string& path) const
    {
        return "https://127.0.0.1:" + std::to_string(broker->port()) + path;
    }

    TempDir m_dir;
    std::unique_ptr<sim::SimBroker> broker;
    ListFetchOptions fetch;
};

} // namespace robo::test
