/*
 * Gives control tests a complete RunEnvironment whose services lead back into the fixture. A test
 * first sets the fields that steer the fakes, such as login_accepted, unstartable or tune_facade,
 * then calls environment() and hands the result to the code under test. That code calls the
 * service lambdas, which note threads, workers, sessions and cache events in the fixture's lists,
 * and the test reads them back through accessors that lock m_mutex. The schedule and settings live
 * in globais(), outside the fixture, so they are reset both before and after each test.
 */
#pragma once

#include "brokercon/BrokerSession.h"
#include "brokercon/MockTradingFacade.h"
#include "config_models/ConfigDefaults.h"
#include "globais/Globais.h"
#include "robot/control/FakeRunWindow.h"
#include "robot/control/RedefinirGlobais.h"
#include "robot/control/RobotControl.h"
#include "robot/control/RunEnvironment.h"
#include "support/FakeClock.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace robo::test {

// A run driven without window and broker: a fake clock (every wait passes at
// once), a recording reporter and window, a session over a mocked facade,
// workers recorded instead of started, threads run inline.
class ControlFixture : public ::testing::Test
{
protected:
    // Keeps what a worker was started with. Generation and layout are copied from the run at that
    // moment, while the record stays shared, so its later changes remain visible.
    struct StartedWorker
    {
        SignalRecordPtr record;
        std::uint64_t generation;
        ListLayout layout;
    };

    explicit ControlFixture(LocalDateTime start = make_datetime(2026, 3, 10, 10, 3, 30))
        : m_cwd(m_dir.path())
        , m_clockScope(start)
    {
        // The state behind globais() outlives a single test, so it is reset first and the starting
        // values are stored afterwards. Each test then begins with default settings, no armed
        // cancel and zero gain, whatever ran before it.
        redefinir_globais();
        Globais& state = globais();
        state.configs.replace(default_text_record());
        state.pre_stop_loss = false;
        state.cancel_arm.store({});
        state.ganho.store(Number(0));
        state.local_lista.store("./lista.txt");
    }

    ~ControlFixture() override { redefinir_globais(); }

    FakeClock& clock() { return m_clockScope.clock(); }

    void setOption(std::string_view section, std::string_view option, ConfigValue value)
    {
        // A failed ASSERT returns from this helper only; the calling test is marked as failed but
        // goes on.
        ASSERT_TRUE(globais().configs.set_option(section, option, std::move(value)));
    }

    RunEnvironment environment()
    {
        // The reporter and window are taken as they are now, so replacing them later does not
        // affect this environment. The lambdas capture `this` and read flags such as `unstartable`
        // when called; the environment must therefore not be used after the fixture is gone.
        RunEnvironment env;
        env.reporter = reporter;
        env.window = window;
        // Inline, and guarded as a real thread is.
        env.services.start_thread = [this](const std::string& name, std::function<void()> body) {
            if (unstartable.contains(name)) {
                // Thrown to the caller and outside the guard below, as std::thread's constructor
                // does when no thread can be created.
                throw std::system_error(
                    std::make_error_code(std::errc::resource_unavailable_try_again), "no thread for " + name);
            }
            try {
                body();
            } catch (const std::exception& error) {
                // Locked only once the body has ended: the body may itself reach helpers such as
                // window_events() that take this non-recursive mutex.
                const std::lock_guard lock(m_mutex);
                m_threadFailures.push_back(name + ": " + error.what());
            }
        };
        env.services.start_worker = [this](std::shared_ptr<RunContext> run, SignalRecordPtr record) {
            {
                const std::lock_guard lock(m_mutex);
                workers.push_back(StartedWorker { record, run->generation, run->layout });
            }
            // Called after the lock is released, so the callback may use startedWorkers() or
            // events() without deadlocking.
            if (on_worker) {
                on_worker(*record);
            }
        };
        env.services.make_session = [this](const std::string& email, const SecretText& senha) {
            passwords_seen.push_back(senha.reveal());
            // The session gets a factory, not a facade, so makeFacade() reads the login and
            // balance fields when the session asks for one.
            return std::make_shared<BrokerSession>(
                email, senha.reveal(), [this](const std::string&, const std::string&) { return makeFacade(); });
        };
        env.services.fill_mt4_caches = [this](RunContext&) { window_events("fill_mt4_caches"); };
        env.services.start_mt4_caches = [this](std::shared_ptr<RunContext>) {
            window_events("start_mt4_caches");
            // The returned function is the run's means of stopping the caches; calling it leaves
            // an event, so tests can check that the stop happened and when.
            return std::function<void()>([this] { window_events("stop_mt4_caches"); });
        };
        return env;
    }

    std::unique_ptr<TradingFacade> makeFacade()
    {
        auto facade = std::make_unique<::testing::NiceMock<MockTradingFacade>>();
        using ::testing::Return;
        // An error text takes precedence over login_accepted: with both set, connect() throws.
        // Without one, login_accepted decides between success and the wrong-password answer.
        if (login_fails_with) {
            ON_CALL(*facade, connect()).WillByDefault([this]() -> FacadeStatus {
                throw FacadeError(*login_fails_with);
            });
        } else if (login_accepted) {
            ON_CALL(*facade, connect()).WillByDefault(Return(FacadeStatus { true, std::nullopt }));
        } else {
            ON_CALL(*facade, connect())
                .WillByDefault(Return(FacadeStatus { false, std::string(BrokerSession::error_password) }));
        }
        ON_CALL(*facade, check_connect()).WillByDefault(Return(true));
        // Return() copies the balance here, so a later change to the field reaches only facades
        // made afterwards. The time calls below read the clock and broker_clock_fails at each call
        // instead.
        ON_CALL(*facade, get_balance()).WillByDefault(Return(balance));
        ON_CALL(*facade, get_server_timestamp()).WillByDefault([this] {
            if (broker_clock_fails) {
                throw std::runtime_error("no time from the broker");
            }
            return clock().epoch_seconds();
        });
        ON_CALL(*facade, known_server_timestamp()).WillByDefault([this] {
            // The same failure shows differently here: this call answers with no value where
            // get_server_timestamp() throws.
            return broker_clock_fails ? std::nullopt : std::optional<double>(clock().epoch_seconds());
        });
        ON_CALL(*facade, change_balance(::testing::_)).WillByDefault([this](const std::string& mode) {
            window_events("change_balance " + mode);
            return std::optional<FacadeStatus>(FacadeStatus { true, std::nullopt });
        });
        if (tune_facade) {
            // Runs last because gMock prefers the most recent matching ON_CALL, which lets a test
            // override any default above.
            tune_facade(*facade);
        }
        return facade;
    }

    // A form that passes every check, with a standard list of `lines`.
    RunForm form(const std::string& lines = "10:30;EURUSD;CALL;5\n")
    {
        TempDir::write(m_dir / "lista.txt", lines);
        RunForm f;
        f.email = "robo@example.com";
        std::string senha = "s3nh@";
        f.senha = std::make_shared<SecretText>(senha);
        f.local_lista = (m_dir / "lista.txt").string();
        // Matches the fixture's default start, 10 March at 10:03:30, so the default 10:30 signal
        // is still ahead.
        f.dia = 10;
        return f;
    }

    std::vector<std::string> events() const
    {
        const std::lock_guard lock(m_mutex);
        return m_events;
    }

    // Despite the name, these events go to the fixture's own list and are read with events(); the
    // lines of FakeRunWindow are kept separately.
    void window_events(const std::string& event)
    {
        const std::lock_guard lock(m_mutex);
        m_events.push_back(event);
    }

    std::vector<std::string> threadFailures() const
    {
        const std::lock_guard lock(m_mutex);
        return m_threadFailures;
    }

    // Copies the schedule's rows ("<slot> <number> <par> <situacao>") at every redraw the
    // run asks of the window, so tableShown() is what the table last showed.
    void watchTable()
    {
        reporter->on_report = [this](const std::string& line) {
            if (line != "refresh_dados") {
                return;
            }
            std::vector<std::string> rows;
            {
                // The rows are gathered under the schedule's lock and stored under m_mutex after
                // it is released, so the two locks are never held together here.
                const std::lock_guard guard(globais().lock);
                for (const auto& [key, records] : globais().sinais) {
                    for (const auto& r : records) {
                        // Dereferences the number unchecked, so every filed record must have one
                        // before a redraw is reported.
                        rows.push_back(key + " " + std::to_string(*r->number) + " " + r->par + " " + r->situacao);
                    }
                }
            }
            const std::lock_guard lock(m_mutex);
            m_tableShown = std::move(rows);
        };
    }

    std::vector<std::string> tableShown() const
    {
        const std::lock_guard lock(m_mutex);
        return m_tableShown;
    }

    std::vector<StartedWorker> startedWorkers() const
    {
        const std::lock_guard lock(m_mutex);
        return workers;
    }

    // True when `expected` appears in `lines` in this order (other lines may
    // come between).
    static ::testing::AssertionResult inOrder(
        const std::vector<std::string>& lines, const std::vector<std::string>& expected)
    {
        auto at = lines.begin();
        for (const std::string& want : expected) {
            // The search resumes just past the previous match, so a line expected twice must occur
            // twice: {a, b} does not satisfy {a, a}.
            at = std::find(at, lines.end(), want);
            if (at == lines.end()) {
                std::string all;
                for (const auto& line : lines) {
                    all += "\n  " + line;
                }
                return ::testing::AssertionFailure() << "missing in order: " << want << "\nlines:" << all;
            }
            ++at;
        }
        return ::testing::AssertionSuccess();
    }

    // The order of these three matters: m_cwd is built from m_dir's path, and as members are
    // destroyed in reverse, the working directory scope ends before the temporary directory does.
    TempDir m_dir;
    WorkingDirScope m_cwd;
    FakeClockScope m_clockScope;
    std::shared_ptr<RecordingReporter> reporter = std::make_shared<RecordingReporter>();
    std::shared_ptr<FakeRunWindow> window = std::make_shared<FakeRunWindow>();
    bool login_accepted = true;
    std::optional<std::string> login_fails_with; // the broker client's error, as it throws it
    bool broker_clock_fails = false;
    std::set<std::string> unstartable; // threads whose start fails as when no thread can be had
    std::optional<Number> balance = Number(1000.0);
    std::vector<std::string> passwords_seen;
    std::function<void(const SignalRecord&)> on_worker;
    std::function<void(MockTradingFacade&)> tune_facade; // after the defaults above
    // Mutable so that the const accessors can lock it.
    mutable std::mutex m_mutex;
    std::vector<StartedWorker> workers;
    std::vector<std::string> m_events;
    std::vector<std::string> m_threadFailures;
    std::vector<std::string> m_tableShown;
};

} // namespace robo::test
