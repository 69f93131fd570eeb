#include "demo/HeadlessRun.h"

#include "demo/WindowDriver.h"
#include "gui/handlers/RobotProgram.h"

#include <QApplication>
#include <QTimer>

#include <cstdlib>
#include <iostream>

namespace robo::demo {

namespace {

// A settled list gets this long, on the shared clock, past its last expiry.
constexpr std::chrono::minutes kSettleAllowance { 3 };

void print_summary(const RunSummary& summary)
{
    std::cout << "\nResumo da demo:\n";
    for (const auto& row : summary.rows) {
        std::cout << "  " << row.hora.toStdString() << " " << row.par.toStdString() << " " << row.direcao.toStdString()
                  << "  " << row.situacao.toStdString() << "  " << row.ganho.toStdString() << '\n';
    }
    std::cout << "  Wins: " << summary.wins.toStdString() << " | Losses: " << summary.hits.toStdString()
              << " | Ganho: $" << summary.ganho.toStdString() << " | Saldo: $" << summary.saldo.toStdString()
              << std::endl;
}

// Ends the process without tearing down what the robot's threads still use,
// as the robot itself ends.
[[noreturn]] void finish(int status)
{
    std::cout.flush();
    std::cerr.flush();
    std::_Exit(status);
}

// A run that did not settle every signal by itself: what ended it, as the log
// said it, then the summary so far, and status 1.
[[noreturn]] void fail(const char* what, const QStringList& failure, const RunSummary& summary)
{
    std::cerr << "\nrobo-demo: " << what << '\n';
    if (!failure.isEmpty()) {
        std::cerr << "robo-demo: motivo: " << failure.join(QStringLiteral(" | ")).toStdString() << '\n';
    }
    std::cerr.flush();
    print_summary(summary);
    finish(1);
}

} // namespace

void run_headless(int& argc, char** argv, const DemoFolderPlan& plan, const std::string& password)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    // Never destroyed, like the robot's own: its threads may use it until the process ends.
    auto* program = new RobotProgram();
    auto* driver = new WindowDriver(*program, static_cast<int>(plan.signal_list.size()));
    driver->on_log_line = [](const QString& line) { std::cout << line.toStdString() << std::endl; };

    const auto& last = plan.signal_list.back();
    const auto deadline = last.when + std::chrono::minutes(last.expiracao) + kSettleAllowance;
    bool stopping = false;
    auto* poll = new QTimer(&app);
    QObject::connect(poll, &QTimer::timeout, [&stopping, driver, deadline] {
        driver->read_log();
        const QStringList failure = driver->failure();
        if (stopping) {
            if (!driver->run_in_progress()) {
                if (!failure.isEmpty()) {
                    fail("a execução terminou com erro.", failure, driver->summary());
                }
                print_summary(driver->summary());
                finish(0);
            }
        } else if (failure.isEmpty() && driver->all_settled()) {
            stopping = true;
            std::cout << "\nTodos os sinais encerrados: pressionando Parar." << std::endl;
            driver->stop();
        } else if (!driver->run_in_progress()) {
            fail("a execução terminou antes de todos os sinais se encerrarem.", failure, driver->summary());
        } else if (local_now() > deadline) {
            fail("os sinais não se encerraram a tempo.", failure, driver->summary());
        }
    });
    const QString email = QString::fromStdString(plan.email);
    const QString senha = QString::fromStdString(password);
    QTimer::singleShot(0, driver, [driver, poll, email, senha] {
        driver->start(email, senha);
        poll->start(200);
    });
    app.exec();
    finish(1);
}

} // namespace robo::demo
