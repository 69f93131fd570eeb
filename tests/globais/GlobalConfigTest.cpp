/*
 * Checks that loadconfig(), saveconfig() and manual_section_source() work on the configuration
 * record held by globais(). That record outlives a single test, so the fixture puts the defaults
 * back before and after each one.
 */
#include "globais/GlobalConfig.h"
#include "config_models/ConfigDefaults.h"
#include "globais/Globais.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace robo {
namespace {

class GlobalConfigTest : public ::testing::Test
{
protected:
    void SetUp() override { globais().configs.replace(default_config_record()); }
    void TearDown() override { globais().configs.replace(default_config_record()); }

    test::TempDir m_dir;
    // Members are built in order, so m_dir is ready here, and this scope ends before m_dir is
    // destroyed.
    test::WorkingDirScope m_cwd { m_dir.path() };
};

TEST_F(GlobalConfigTest, LoadAndSaveWorkOnTheStatesRecord)
{
    ASSERT_TRUE(loadconfig());
    EXPECT_EQ(globais().configs.get("resultado", "tipo")->str(), "taxa");
    EXPECT_TRUE(globais().configs.get("mt4", "mt4").has_value());

    globais().configs.set_option("login", "email", "a@b.c");
    ASSERT_TRUE(saveconfig());
    EXPECT_NE(test::TempDir::read(m_dir / "Config.ini").find("\nemail = a@b.c\n"), std::string::npos);
}

TEST_F(GlobalConfigTest, ManualSourceReadsTheSectionAtEachCall)
{
    const ManualSectionSource source = manual_section_source();
    const ManualSection before = source();
    ASSERT_EQ(before.size(), 15U);
    EXPECT_EQ(before[0].name, "manual");
    EXPECT_EQ(before[0].value, ManualOptionValue(false));
    EXPECT_EQ(before[2].name, "entrada_valor");
    EXPECT_EQ(before[2].value, ManualOptionValue(1.0));

    // The source was obtained before this change, so reading 2.5 through it shows that it keeps no
    // copy of the section.
    globais().configs.set_option("manual", "entrada_valor", 2.5);
    EXPECT_EQ(source()[2].value, ManualOptionValue(2.5));

    globais().configs.replace_section("manual", ConfigSection {});
    EXPECT_TRUE(source().empty());
}

} // namespace
} // namespace robo
