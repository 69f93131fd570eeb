/*
 * Checks what the user is told when the log folder can or cannot be written. The notice must
 * follow the first message, appear once, and not keep later messages from the reporter.
 */
#include "robot/RunLog.h"

#include "support/RecordingReporter.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace robo::test {
namespace {

TEST(RunLog, ALogThatCannotBeWrittenIsToldOnceNamingTheFolder)
{
    TempDir dir;
    // The log goes to "Logs" under the working directory, so the test moves there before the first
    // log() call.
    WorkingDirScope cwd(dir.path());
    // A file where the folder should be: no "Logs/" can be made, even for a
    // user whom permissions do not stop.
    TempDir::write(dir / "Logs", "");
    RecordingReporter reporter;
    log(reporter, "Fazendo Login ...");
    log(reporter, "Logado Com Sucesso.");
    // canonical() resolves symbolic links in the temporary path; the notice is expected to name
    // the folder in that form.
    const std::string folder = (std::filesystem::canonical(dir.path()) / "Logs").string();
    EXPECT_EQ(reporter.logs(),
        (std::vector<std::string> {
            "Fazendo Login ...",
            "Não foi possível gravar o log na pasta " + folder
                + "; verifique a permissão de escrita. As mensagens ficam só nesta janela.",
            "Logado Com Sucesso.",
        }));
}

TEST(RunLog, AWritableFolderGetsEveryLineAndNoNotice)
{
    TempDir dir;
    WorkingDirScope cwd(dir.path());
    RecordingReporter reporter;
    log(reporter, "Fazendo Login ...");
    EXPECT_EQ(reporter.logs(), std::vector<std::string> { "Fazendo Login ..." });
    ASSERT_TRUE(std::filesystem::is_directory(dir / "Logs"));
    EXPECT_FALSE(std::filesystem::is_empty(dir / "Logs"));
}

} // namespace
} // namespace robo::test
