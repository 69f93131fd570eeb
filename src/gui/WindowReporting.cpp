#include "gui/WindowReporting.h"

#include "globais/DadosRobot.h"
#include "gui/QtText.h"
#include "util/DateTime.h"

#include <QFrame>
#include <QLabel>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace robo {

void show_status_frame(QFrame& frame, QLabel& label, const QString& msg, bool good, bool showhide)
{
    if (!showhide) {
        frame.hide();
        return;
    }
    frame.setStyleSheet(qtext(good ? dados_robot::stylePopupOk : dados_robot::stylePopupError));
    label.setTextFormat(Qt::PlainText);
    label.setText(msg);
    frame.show();
}

void append_log_line(QTextEdit& view, const QString& msg)
{
    const QString prefix = qtext(format_datetime(local_now(), "[%H:%M:%S] - "));
    QScrollBar* bar = view.verticalScrollBar();
    const bool followed = bar->value() == bar->maximum();

    QTextCursor cursor(view.document());
    cursor.movePosition(QTextCursor::End);
    if (!view.document()->isEmpty())
        cursor.insertBlock();
    cursor.insertText(prefix + msg); // plain text; each line break starts a paragraph

    if (followed)
        bar->setValue(bar->maximum());
    view.repaint();
}

} // namespace robo
