#pragma once

#include <QObject>
#include <QString>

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

    // Types the e-mail and the password over what the fields hold and presses Iniciar.
    void start(const QString& email, const QString& password);
    void stop();

    // From the click on Iniciar until the run has ended and Iniciar is enabled again.
    bool run_in_progress() const;
    // The table shows every expected signal, each with its final status
    // (an outcome, a refusal, a read error or a cancellation).
    bool all_settled() const;
    RunSummary summary() const;
    std::vector<SignalRow> rows() const;

    static bool is_final_status(const QString& situacao);

private:
    void printNewParagraphs();

    RobotProgram& m_program;
    Ui::MainWindow& m_ui;
    int m_expected;
    int m_printed = 0;
};

} // namespace robo::demo
