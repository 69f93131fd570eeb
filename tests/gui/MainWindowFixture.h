#pragma once

#include "gui/MainWindow.h"
#include "support/TempDir.h"

#include "ui_MainWindow.h"

#include <gtest/gtest.h>

#include <memory>

namespace robo::test {

// A main window built the way the program builds it, in a fresh working
// directory of its own ("Config.ini", the list file and the settings land there).
class MainWindowFixture : public ::testing::Test
{
protected:
    MainWindowFixture()
        : m_cwd(m_dir.path())
    {
    }

    MainWindow& window()
    {
        if (!m_window)
            m_window = std::make_unique<MainWindow>();
        return *m_window;
    }
    Ui::MainWindow& ui() { return window().ui(); }
    void rebuild() { m_window.reset(); }

    TempDir m_dir;
    WorkingDirScope m_cwd;
    std::unique_ptr<MainWindow> m_window;
};

} // namespace robo::test
