#pragma once

class QCoreApplication;
class QTranslator;

namespace robo {

// Qt's own texts (the file chooser's "Open", "Look in" and "Cancel", a
// field's context menu) in Portuguese, like every other text of the window,
// from the translations installed beside Qt. Gives the installed translator,
// which the application owns, or null when none is installed: Qt's texts
// then stay in English.
QTranslator* install_qt_portuguese(QCoreApplication& app);

} // namespace robo
