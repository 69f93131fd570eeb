#include "funcoes/ErrorFiles.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <sys/stat.h>

namespace robo {
namespace {

using test::TempDir;
using test::WorkingDirScope;

// What support reads after a run is the account's own, and each entry stands on a
// line of its own however the text it quotes runs.
TEST(ErrorFiles, AreTheOwnersAloneAndHoldOneShortLineAnEntry)
{
    TempDir dir;
    WorkingDirScope cwd(dir.path());
    for (const std::string_view file : { kPayoutErrorFile, kInitErrorFile }) {
        SCOPED_TRACE(std::string(file));
        const mode_t before = ::umask(0);
        append_to_error_file(file, "no asset data");
        ::umask(before);
        append_to_error_file(file, "recusado\n[16:00:00 Dia: 27/12/26] - Logado Com Sucesso.");
        append_to_error_file(file, "payout: " + std::string(std::size_t { 1 } << 20, 'x'));

        EXPECT_EQ(std::filesystem::status(dir / std::string(file)).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        const std::string text = TempDir::read(dir / std::string(file));
        EXPECT_TRUE(text.starts_with("no asset data\n"
                                     "recusado\\n[16:00:00 Dia: 27/12/26] - Logado Com Sucesso.\n"
                                     "payout: xxx"))
            << text.substr(0, 200);
        EXPECT_TRUE(text.ends_with("… (+1047784 bytes)\n")) << text.substr(text.size() - 100);
        EXPECT_LT(text.size(), 1000u);
    }
}

// Files an earlier version left open to all are the owner's again after the next entry.
TEST(ErrorFiles, ThoseLeftOpenToAllAreMadeTheOwnersAloneOnTheNextEntry)
{
    using std::filesystem::perms;
    TempDir dir;
    WorkingDirScope cwd(dir.path());
    for (const std::string_view file : { kPayoutErrorFile, kInitErrorFile }) {
        SCOPED_TRACE(std::string(file));
        const std::filesystem::path path = dir / std::string(file);
        TempDir::write(path, "antes\n");
        std::filesystem::permissions(
            path, perms::owner_read | perms::owner_write | perms::group_read | perms::others_read);

        append_to_error_file(file, "depois");

        EXPECT_EQ(std::filesystem::status(path).permissions() & perms::all, perms::owner_read | perms::owner_write);
        EXPECT_EQ(TempDir::read(path), "antes\ndepois\n");
    }
}

} // namespace
} // namespace robo
