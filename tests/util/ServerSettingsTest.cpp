#include "util/ServerSettings.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace robo {
namespace {

TEST(ServerSettings, ReadsHostsAndTreatsMissingAsUnconfigured)
{
    test::TempDir dir;
    test::WorkingDirScope cwd(dir.path());
    EXPECT_FALSE(server_setting("corretora").has_value());

    test::TempDir::write(dir / "Servidores.ini",
                         "[SERVIDORES]\ncorretora = 127.0.0.1:4443\ncalendario = https://localhost:4443/calendario\n"
                         "eventos =\n");
    EXPECT_EQ(server_setting("corretora"), "127.0.0.1:4443");
    EXPECT_EQ(server_setting("calendario"), "https://localhost:4443/calendario");
    EXPECT_FALSE(server_setting("eventos").has_value());
    EXPECT_FALSE(server_setting("autenticacao").has_value());
}

} // namespace
} // namespace robo
