#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>
#include <vector>

namespace Ui {
class MainWindow;
}

namespace robo {
class RobotProgram;
}

namespace robo::demo {

// One row of the signal table as the window shows it.
struct SignalRow
{
    QString dia, hora, par, direcao, timeframe, situacao, ganho;
};

// What the window's counters show at the end of a run.
struct RunSummary
{
    QString saldo, ganho, wins, hits;
    std::vector<SignalRow> rows;
};

// Drives the robot's window as a user would, through its widgets only: types
// the account into the login block, presses Iniciar and Parar, and reads the
// log view, the signal table and the counters back. GUI thread only.
class WindowDriver final : public QObject
{
    Q_OBJECT

public:
    WindowDriver(RobotProgram& program, int expected_signals);

    // Called once for every paragraph the log view receives, in order.
    std::function<void(const QString&)> on_log_line;
    // Reads the paragraphs the view received and has not announced yet, so
    // that a look at the run's end also sees its last lines.
    void read_log() { printNewParagraphs(); }

    // Types the e-mail and the password over what the fields hold and presses Iniciar.
    void start(const QString& email, const QString& password);
    void stop();

    // From the click on Iniciar until the run has ended and Iniciar is enabled again.
    bool run_in_progress() const;
    // The table shows every expected signal, each with a status a signal ends
    // with (an outcome, a refusal, a read error or a cancellation for its own
    // reason; not the cancellation of a run that ended or started too late).
    bool all_settled() const;
    // The failure the log has shown, with what it said of it next (the
    // reason, the step); empty while none was shown.
    QStringList failure() const { return m_failure; }
    RunSummary summary() const;
    std::vector<SignalRow> rows() const;

    static bool is_final_status(const QString& situacao);
    // A log text that says the run, or its start, failed.
    static bool is_failure_line(const QString& text);

private:
    void printNewParagraphs();
    void noteFailure(const QString& line);

    RobotProgram& m_program;
    Ui::MainWindow& m_ui;
    int m_expected;
    int m_printed = 0;
    QStringList m_failure;
    bool m_failureOpen = false; // the next line still tells of the failure
};

} // namespace robo::demo
