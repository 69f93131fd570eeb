#pragma once

#include "robot/control/RunEnvironment.h"
#include "robot/control/RunWindow.h"
#include "util/FolderLock.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

namespace robo {

class BrokerSession;
class RunScheduler;
struct RunContext;

// A failure that ends a run with a message of its own for the user.
class RunFailure : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A failure of one step of the run's start: its details go to the error file
// as any failure's, and the user's log says, after the run's error line,
// which step failed.
class RunStepFailure : public std::runtime_error
{
public:
    RunStepFailure(const std::string& details, std::string step)
        : std::runtime_error(details)
        , m_step(std::move(step))
    {
    }
    const std::string& step() const { return m_step; }

private:
    std::string m_step;
};

// The robot's run: its start with the input checks and the login, the list
// loading, the scheduler and the stop. One object per process, alive as
// long as any thread it starts (the program keeps it until it exits).
//
// A run is in progress from the click on Iniciar until the window is given
// back; at most one at a time. The window is given back last, once the run's
// workers and caches have ended and the robot state is reset, so Iniciar is
// never enabled while a click on it would be refused. Any failure inside a run
// is logged, written to "./erros.txt", and ends the run as a stop does: the
// rows still waiting cancelled, robot state reset, buttons restored, so Parar
// never becomes a flag nobody reads. A button whose thread cannot be started
// says so and leaves the window as it was before the click.
class RobotControl
{
public:
    explicit RobotControl(RunEnvironment env);
    // Stops a run in progress and waits for every thread it started.
    ~RobotControl();
    RobotControl(const RobotControl&) = delete;
    RobotControl& operator=(const RobotControl&) = delete;

    // Iniciar: starts the run on a thread of its own. False (and nothing
    // started) while a run is in progress or when no thread can be had.
    bool iniciar_button(RunForm form);
    // The run on the calling thread, returning once it has ended.
    bool iniciar(RunForm form);

    // Parar: the stop action on a thread of its own. Without a thread the
    // stop request is still set, and its frame stays shown.
    void parar_button();
    // Without a run in progress nothing happens; otherwise sets the stop
    // request, which the scheduler acts on at its next pass.
    void parar();

    bool run_in_progress() const { return m_running->load(); }

    // Asks a run in progress to stop and waits until the run, its stop and
    // the button actions have ended, calling `between_waits` every short
    // while: the window's thread keeps serving what those threads ask of it.
    void shutdown(const std::function<void()>& between_waits = {});

    // The process-wide session: made idle at start-up, replaced at each login.
    std::shared_ptr<BrokerSession> corretora() const;
    void set_corretora(std::shared_ptr<BrokerSession> session);

    const RunEnvironment& environment() const { return m_env; }

private:
    // Another robot trading from this folder refuses the run, which then ends
    // with the window given back.
    bool claimFolder();
    // What a run leaves to be wound down when it ends, however it ends.
    struct RunInProgress
    {
        std::shared_ptr<RunContext> context;
        std::function<void()> stop_caches;
    };

    // How much of the window a run gives back when it ends.
    enum class WindowBack { Iniciar, IniciarAndSalvar, AllButtons };

    // Marks a run in progress; false when one already is.
    bool claimRun();
    void runClaimed(RunForm form);
    void windDown(RunInProgress& ending, bool failed);
    void cancelWhatWasLeft(const RunInProgress& ending);
    // The whole run; false when a check or the login ended it before the
    // list was loaded.
    bool startAndSchedule(RunForm& form, RunInProgress& ending);
    bool checkInputs(const RunForm& form);
    std::shared_ptr<BrokerSession> loginWith(RunForm& form);
    void loadStandardAndRun(const RunForm& form, const std::shared_ptr<RunContext>& run);
    void loadMt4AndRun(const RunForm& form, const std::shared_ptr<RunContext>& run, std::function<void()>& stop_caches);
    RunScheduler scheduler(const std::shared_ptr<RunContext>& run);
    void reportFailure(const std::exception* error);
    // Ends the run in progress, then gives `back` to the user.
    void endRun(WindowBack back);

    RunEnvironment m_env;
    // Shared with the stop threads, which may outlive a pass of the run.
    std::shared_ptr<std::atomic<bool>> m_running = std::make_shared<std::atomic<bool>>(false);
    // Orders a run's end and the next claim, so the next run's disabling of
    // Iniciar always follows the enabling that ended the previous one.
    std::mutex m_claimMutex;
    // The working folder's claim while a run holds it (under m_claimMutex).
    std::unique_ptr<FolderLock> m_folderLock;
    mutable std::mutex m_sessionMutex;
    std::shared_ptr<BrokerSession> m_corretora;
};

} // namespace robo
