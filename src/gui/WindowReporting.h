#pragma once

#include <QString>

class QFrame;
class QLabel;
class QTextEdit;

namespace robo {

// A status frame: shown with the success or the failure style and the text,
// or hidden (a hide keeps the text and the style of the last show). A text
// longer than the frame's line wraps, and the frame grows down to hold it.
void show_status_frame(QFrame& frame, QLabel& label, const QString& msg, bool good, bool showhide);

// Appends "[HH:MM:SS] - " (the local time now) and `msg` to the log view as
// a new paragraph of plain text: a message is never read as markup. A line
// break in `msg` starts a further paragraph without a prefix. The view
// follows the new line when it was scrolled to the bottom, and is repainted
// at once.
void append_log_line(QTextEdit& view, const QString& msg);

// Keeps the log view on its newest line as lines arrive, also those that
// arrive while it is hidden (another tab shown), for as long as the user has
// not scrolled away from the end. Once per view; a second call changes nothing.
void follow_newest_line(QTextEdit& view);

} // namespace robo
