#include "MainWindowForm.h"

#include <QFont>
#include <QMainWindow>

void complete_main_window_form(Ui::MainWindow& /*ui*/, QMainWindow& /*window*/)
{
    // The form is drawn for a Windows font. Where it is missing, Qt's own
    // choice (DejaVu Sans on Debian) runs about a fifth wider and clips the
    // captions sized for it, the clock line of the status label first; the
    // condensed cut runs close to the intended widths. A substitute is only
    // consulted when the family itself is missing, so Windows is unchanged.
    // A form cannot name a substitute, and fonts resolve when the window is
    // first laid out, so setting it here, before the window is shown, is in time.
    QFont::insertSubstitution(kFormFontFamily, kFormFontFallback);
}
