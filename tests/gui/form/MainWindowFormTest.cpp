#include "MainWindowForm.h"

#include <QApplication>
#include <QMainWindow>
#include <gtest/gtest.h>

namespace {
class QtApp : public ::testing::Environment {
public:
    void SetUp() override { app_ = std::make_unique<QApplication>(argc_, argv_); }
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    char name_[16] = "gui_form_test";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};
const auto* const qt_app = ::testing::AddGlobalTestEnvironment(new QtApp);
}

TEST(MainWindowForm, Builds)
{
    QMainWindow window;
    Ui::MainWindow ui;
    ui.setupUi(&window);
    EXPECT_EQ(window.objectName(), "MainWindow");
    EXPECT_EQ(ui.tabWidget->count(), 3);
}
