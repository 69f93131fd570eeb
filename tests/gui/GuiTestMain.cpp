#include "gui/images/Images.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

// Widget tests need one application object on the main thread, which is then
// the GUI thread; local time does not depend on the machine's zone.
int main(int argc, char** argv)
{
    setenv("TZ", "UTC", 1);
    tzset();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    robo::register_images();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
