/*
 * Checks that snapshots of a ConfigStore stay frozen, that an option is only accepted into a
 * section that exists, and that writes from several threads are not lost. Each test builds its own
 * store from default_config_record(), changes it through set_option or replace_section and reads
 * it back through get or a new snapshot, so no store is shared between tests.
 */
#include "config_models/ConfigStore.h"
#include "config_models/ConfigDefaults.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace robo {
namespace {

TEST(ConfigStore, ChangesNeverReachEarlierSnapshotsOrTheDefault)
{
    ConfigStore configs(default_config_record());
    const auto before = configs.snapshot();
    EXPECT_TRUE(configs.set_option("gerenciamento", "banca", 500.0));
    configs.replace_section("manual", ConfigSection {});

    EXPECT_EQ(before->find("gerenciamento")->find("banca")->str(), "200.0");
    EXPECT_EQ(before->find("manual")->size(), 15U);
    EXPECT_EQ(configs.get("gerenciamento", "banca")->str(), "500.0");
    EXPECT_TRUE(configs.snapshot()->find("manual")->empty());
    EXPECT_EQ(default_config_record().find("gerenciamento")->find("banca")->str(), "200.0");
}

TEST(ConfigStore, SettingAnOptionNeedsItsSection)
{
    ConfigStore configs(default_config_record());
    EXPECT_TRUE(configs.set_option("sorosgale", "sorosgale2", true));
    EXPECT_EQ(configs.get("sorosgale", "sorosgale2"), ConfigValue(true));
    EXPECT_FALSE(configs.set_option("mt4", "mt4", true));
    // The refused call must leave nothing behind: a store that created the section on the way
    // would return a value here.
    EXPECT_EQ(configs.get("mt4", "mt4"), std::nullopt);
    EXPECT_EQ(configs.get("gerenciamento", "nada"), std::nullopt);
}

TEST(ConfigStore, ConcurrentChangesAreAllKept)
{
    ConfigStore configs(default_config_record());
    constexpr int kThreads = 8;
    constexpr int kPerThread = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                // The name holds both thread and step, as in t3_17, so no two writes meet on one
                // option and the final size alone reveals a lost one.
                configs.set_option("manual", "t" + std::to_string(t) + "_" + std::to_string(i), std::int64_t { i });
                (void)configs.get("gerenciamento", "banca");
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // 15 default options plus 8 * 50 new ones make 415.
    EXPECT_EQ(configs.snapshot()->find("manual")->size(), 15U + kThreads * kPerThread);
}

} // namespace
} // namespace robo
