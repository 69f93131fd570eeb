#include "gui/WindowReporting.h"

#include "globais/DadosRobot.h"
#include "gui/QtText.h"
#include "util/DateTime.h"

#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVariant>

#include <algorithm>

namespace robo {

namespace {

constexpr const char* kBaseHeight = "robo_base_height";

// A message longer than the frame's line (a reason beside the message) wraps,
// and the frame grows down to hold it; a shorter one gives the frame its own height back.
void fitToText(QFrame& frame, QLabel& label)
{
    QVariant base = frame.property(kBaseHeight);
    if (!base.isValid()) {
        base = frame.height();
        frame.setProperty(kBaseHeight, base);
    }
    label.setWordWrap(true);
    int needed = base.toInt();
    if (QLayout* layout = frame.layout(); layout != nullptr && layout->hasHeightForWidth()) {
        needed = std::max(needed, layout->heightForWidth(frame.width()));
    }
    frame.resize(frame.width(), needed);
}

// Keeps a log view on its newest line while the user leaves it there: each
// time the text grows, also while the view is hidden and laid out only when
// shown again. A user who scrolled up to read keeps the place.
class NewestLineFollower final : public QObject
{
public:
    explicit NewestLineFollower(QScrollBar& bar)
        : QObject(&bar)
    {
        connect(&bar, &QScrollBar::valueChanged, this, [this, &bar](int value) { m_follow = value == bar.maximum(); });
        connect(&bar, &QScrollBar::rangeChanged, this, [this, &bar](int, int maximum) {
            if (m_follow) {
                bar.setValue(maximum);
            }
        });
    }

private:
    bool m_follow = true;
};

} // namespace

void show_status_frame(QFrame& frame, QLabel& label, const QString& msg, bool good, bool showhide)
{
    if (!showhide) {
        frame.hide();
        return;
    }
    frame.setStyleSheet(qtext(good ? dados_robot::stylePopupOk : dados_robot::stylePopupError));
    label.setTextFormat(Qt::PlainText);
    label.setText(msg);
    fitToText(frame, label);
    frame.show();
}

void follow_newest_line(QTextEdit& view)
{
    QScrollBar& bar = *view.verticalScrollBar();
    if (bar.findChild<NewestLineFollower*>(QString(), Qt::FindDirectChildrenOnly) == nullptr) {
        new NewestLineFollower(bar);
    }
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
