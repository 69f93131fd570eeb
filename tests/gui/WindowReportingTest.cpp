/*
 * Checks the two ways the window reports: show_status_frame, which fills, styles and shows or
 * hides a popup frame, and append_log_line, which adds a message with the time to a text view. In
 * both, markup in a message has to come out as plain characters. The log tests hold the clock with
 * FakeClockScope so that the time prefix is known.
 */
#include "gui/WindowReporting.h"

#include "globais/DadosRobot.h"
#include "support/FakeClock.h"

#include <QFrame>
#include <QLabel>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace robo {
namespace {

// fromUtf8 gets only a pointer here and reads up to the terminating zero.
const QString kOk = QString::fromUtf8(dados_robot::stylePopupOk.data());
const QString kError = QString::fromUtf8(dados_robot::stylePopupError.data());

class StatusFrame : public ::testing::Test
{
protected:
    StatusFrame() { frame.hide(); }

    // window is declared first and so destroyed last: label and frame leave their parents before
    // those could delete them.
    QWidget window;
    QFrame frame { &window };
    QLabel label { &frame };
};

TEST_F(StatusFrame, ShowsWithTheStyleOfTheOutcomeAndHidesKeepingTextAndStyle)
{
    window.show();
    show_status_frame(frame, label, "Logado Com Sucesso.", true, true);
    EXPECT_TRUE(frame.isVisible());
    EXPECT_EQ(frame.styleSheet(), kOk);
    EXPECT_EQ(label.text(), "Logado Com Sucesso.");

    // A show over a shown frame replaces text and style at once.
    show_status_frame(frame, label, "Senha ou e-mail incorretos.", false, true);
    EXPECT_EQ(frame.styleSheet(), kError);
    EXPECT_EQ(label.text(), "Senha ou e-mail incorretos.");

    // The text and the success flag passed with a hide are disregarded; the error look from before
    // stays.
    show_status_frame(frame, label, "ignored", true, false);
    EXPECT_FALSE(frame.isVisible());
    EXPECT_EQ(frame.styleSheet(), kError);
    EXPECT_EQ(label.text(), "Senha ou e-mail incorretos.");

    show_status_frame(frame, label, "ignored", true, false); // hiding a hidden frame changes nothing
    EXPECT_FALSE(frame.isVisible());
}

TEST_F(StatusFrame, MarkupInAMessageIsShownAsText)
{
    show_status_frame(frame, label, "<b>Par</b> EURUSD", true, true);
    // Left to itself a QLabel guesses the format and would render the tags.
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    EXPECT_EQ(label.text(), "<b>Par</b> EURUSD");
}

QStringList paragraphs(const QTextEdit& view)
{
    QStringList out;
    for (QTextBlock b = view.document()->begin(); b.isValid(); b = b.next())
        out << b.text();
    return out;
}

TEST(LogView, EachMessageIsOneParagraphPrefixedWithTheTimeOfAppending)
{
    test::FakeClockScope clock(make_datetime(2026, 12, 17, 9, 5, 7));
    QTextEdit view;
    view.setReadOnly(true);
    append_log_line(view, "Versão: 3.0");
    clock.clock().advance(std::chrono::seconds(61));
    // 61 seconds after 09:05:07 is 09:06:08. The line break starts a second paragraph, and only
    // the first gets the time.
    append_log_line(view, "Erro ao Carregar Configurações.\nUtilizando o Padrão.");
    append_log_line(view, "");
    EXPECT_EQ(paragraphs(view),
        (QStringList { "[09:05:07] - Versão: 3.0", "[09:06:08] - Erro ao Carregar Configurações.",
            "Utilizando o Padrão.", "[09:06:08] - " }));
}

TEST(LogView, MarkupFromOutsideIsShownLiterally)
{
    test::FakeClockScope clock(make_datetime(2026, 12, 17, 10, 0, 0));
    QTextEdit view;
    const QString outside = "<img src=\"x\"><a href=\"http://x\">clique</a> &amp; <b>EUR</b>";
    append_log_line(view, outside);
    EXPECT_EQ(view.toPlainText(), "[10:00:00] - " + outside);
}

TEST(LogView, ABurstOfLinesKeepsEveryLineAndFollowsTheEnd)
{
    test::FakeClockScope clock(make_datetime(2026, 12, 17, 10, 0, 0));
    QTextEdit view;
    // Small and shown, so that the lines overflow and the scroll bar has a range; otherwise value
    // and maximum could both be 0.
    view.resize(300, 100);
    view.show();
    for (int i = 0; i < 500; ++i)
        append_log_line(view, QString::number(i));
    EXPECT_EQ(view.document()->blockCount(), 500);
    EXPECT_EQ(paragraphs(view).last(), "[10:00:00] - 499");
    EXPECT_EQ(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
}

} // namespace
} // namespace robo
