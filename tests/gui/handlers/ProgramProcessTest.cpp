#include "EventWait.h"

#include "support/TempDir.h"

#include <QFileSystemWatcher>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <filesystem>

namespace robo::test {
namespace {

using namespace std::chrono_literals;

// The executable itself, started offscreen in an empty folder: it comes up,
// writes its configuration file and keeps running until its window closes.
TEST(ProgramProcess, StartsInAnEmptyFolderAndCreatesItsConfiguration)
{
    TempDir dir;
    const QString folder = QString::fromStdString(dir.path().string());
    QFileSystemWatcher watcher({ folder });
    QProcess robot;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    robot.setProcessEnvironment(env);
    robot.setWorkingDirectory(folder);
    robot.start(QStringLiteral(ROBO_PROGRAM_PATH), QStringList());
    ASSERT_TRUE(robot.waitForStarted(10000));

    const bool created = run_events_until(
        [&] { return std::filesystem::exists(dir / "Config.ini") || robot.state() == QProcess::NotRunning; }, 30s);
    EXPECT_TRUE(created);
    EXPECT_TRUE(std::filesystem::exists(dir / "Config.ini"));
    EXPECT_EQ(robot.state(), QProcess::Running) << robot.readAllStandardError().toStdString();
    EXPECT_FALSE(std::filesystem::exists(dir / "error_init.txt"));
    robot.kill();
    robot.waitForFinished(10000);
}

} // namespace
} // namespace robo::test
