#pragma once

#include "EventWait.h"

#include "brokercon/BrokerSession.h"
#include "brokercon/MockTradingFacade.h"
#include "config_models/ConfigDefaults.h"
#include "globais/Globais.h"
#include "gui/handlers/RobotProgram.h"
#include "robot/control/RedefinirGlobais.h"
#include "support/ShiftedClock.h"
#include "support/TempDir.h"

#include "ui_MainWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace robo::test {

// The program as main() starts it, in a fresh working folder, on a Saturday
// (no news reader), with every wait shrunk a thousand times, a session over
// a mocked facade and workers recorded instead of trading.
class ProgramFixture : public ::testing::Test
{
protected:
    ProgramFixture()
        : m_cwd(m_dir.path())
        , m_clock(make_datetime(2026, 3, 14, 10, 3, 59) + std::chrono::milliseconds(900))
    {
        redefinir_globais();
        globais().configs.replace(default_config_record());
        globais().local_lista.store("./lista.txt");
        globais().cancel_arm.store({});
    }

    ~ProgramFixture() override
    {
        // Whatever a failed test left running must end before the window goes.
        if (m_program && m_program->control().run_in_progress()) {
            m_program->control().parar();
            run_events_until([this] { return !m_program->control().run_in_progress(); }, std::chrono::seconds(10));
        }
        m_program.reset();
        redefinir_globais();
    }

    RobotProgram& program()
    {
        if (!m_program) {
            ProgramOptions options;
            options.timing = Timing {}.scaled(0.001);
            // Not a wait but the time a user has between two double-clicks:
            // shrunk, a slow machine takes longer than it between the two.
            options.timing.cancel_arm = Timing {}.cancel_arm;
            options.services.make_session = [this](const std::string& email, const SecretText& senha) {
                const std::lock_guard lock(m_mutex);
                sessions.push_back(email + "|" + senha.reveal());
                return std::make_shared<BrokerSession>(email, senha.reveal(),
                    [fails = login_fails_with](
                        const std::string&, const std::string&) -> std::unique_ptr<TradingFacade> {
                        auto mock = facade();
                        if (fails) {
                            ON_CALL(*mock, connect()).WillByDefault([fails]() -> FacadeStatus {
                                throw FacadeError(*fails);
                            });
                        }
                        return mock;
                    });
            };
            options.services.start_worker = [this](std::shared_ptr<RunContext>, SignalRecordPtr record) {
                {
                    const std::lock_guard lock(m_mutex);
                    dispatched.push_back(record->par);
                }
                m_program->control().parar_button();
            };
            options.services.start_thread
                = [this, start = options.services.start_thread](const std::string& name, std::function<void()> body) {
                      if (name == cannot_start) {
                          throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
                      }
                      start(name, std::move(body));
                  };
            options.choose_list = [this] { return chosenList; };
            m_program = std::make_unique<RobotProgram>(std::move(options));
        }
        return *m_program;
    }

    Ui::MainWindow& ui() { return program().window().ui(); }

    static std::unique_ptr<::testing::NiceMock<MockTradingFacade>> facade()
    {
        using ::testing::Return;
        auto mock = std::make_unique<::testing::NiceMock<MockTradingFacade>>();
        ON_CALL(*mock, connect()).WillByDefault(Return(FacadeStatus { true, std::nullopt }));
        ON_CALL(*mock, check_connect()).WillByDefault(Return(true));
        ON_CALL(*mock, get_balance()).WillByDefault(Return(std::optional<Number>(Number(500.0))));
        ON_CALL(*mock, get_server_timestamp()).WillByDefault([] { return Clock::instance().epoch_seconds(); });
        ON_CALL(*mock, known_server_timestamp()).WillByDefault([] {
            return std::optional<double>(Clock::instance().epoch_seconds());
        });
        return mock;
    }

    std::vector<std::string> plainLines() const
    {
        std::vector<std::string> out;
        for (const QString& line : m_program->window().ui().textEdit_stdout->toPlainText().split('\n')) {
            out.push_back(line.toStdString());
        }
        return out;
    }

    // True when some line of the log view ends with `text`.
    bool logged(const std::string& text) const
    {
        for (const std::string& line : plainLines()) {
            if (line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0) {
                return true;
            }
        }
        return false;
    }

    TempDir m_dir;
    WorkingDirScope m_cwd;
    ShiftedClockScope m_clock;
    std::unique_ptr<RobotProgram> m_program;
    QString chosenList;
    std::string cannot_start; // a thread of this name cannot be had
    std::optional<std::string> login_fails_with; // the broker client's error at every login, as it throws it
    std::mutex m_mutex;
    std::vector<std::string> sessions;
    std::vector<std::string> dispatched;
};

} // namespace robo::test
