#include "gui/QtPortuguese.h"
#include "gui/handlers/RobotProgram.h"
#include "util/NoCoreDumps.h"

#include <QApplication>

#include <cstdlib>
#include <exception>

// The program entry. The event loop returns when the main window closes; the
// process then ends at once, without waiting for a run, its workers or the
// broker connection (status -9, as the robot has always ended). A start-up
// failure is written to "./error_init.txt" and ends the process with a
// non-zero status. The process asks for no core dump before anything else:
// its memory will hold the password and the session id. Qt's own texts are
// Portuguese when Qt's translations are installed.
int main(int argc, char** argv)
{
    robo::forbid_core_dumps();
    try {
        QApplication app(argc, argv);
        robo::install_qt_portuguese(app);
        // Never destroyed: detached threads may use it until the process ends.
        new robo::RobotProgram();
        app.exec();
        std::_Exit(-9); // before the application object is torn down under running threads
    } catch (const std::exception& error) {
        std::_Exit(robo::report_startup_failure(error.what()));
    } catch (...) {
        std::_Exit(robo::report_startup_failure("unknown start-up failure"));
    }
}
