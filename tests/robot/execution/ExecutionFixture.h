#pragma once

#include "brokercon/BrokerSession.h"
#include "brokercon/MockTradingFacade.h"
#include "globais/Globais.h"
#include "robot/RunContext.h"
#include "robot/execution/BrokerExtras.h"
#include "robot/execution/SignalWorker.h"
#include "support/FakeClock.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"
#include "util/DateTime.h"
#include "util/MomentGate.h"
#include "util/Text.h"

#include "TradingState.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace robo::test {

// The fake time at which an order placed now reaches the broker, as the
// broker client sends it: through the gate of its moment when there is one.
inline std::string order_sent_at()
{
    const auto stamp
        = [] { return format_datetime(local_from_epoch(Clock::instance().epoch_seconds()), "%H:%M:%S.%f"); };
    std::string sentAt;
    if (MomentGate* gate = MomentGate::current()) {
        gate->pass([&]() noexcept { sentAt = stamp(); });
    } else {
        sentAt = stamp();
    }
    return sentAt;
}

// Live candles and positions a test scripts, and a count of stream holds so a
// test can see every start matched by a stop (the last one runs detached).
class ScriptedExtras final : public BrokerExtras
{
public:
    // Candles the broker has sent by the present fake time.
    std::function<std::map<std::int64_t, FacadeJson>()> candles = [] { return std::map<std::int64_t, FacadeJson> {}; };
    FacadeJson position = FacadeJson::object();
    int minimum = 1;
    // Run at each read of the minimum amount.
    std::function<void()> on_minimum;

    void start_candles_stream(const std::string&, int, int) override
    {
        const std::lock_guard lock(m_mutex);
        ++m_starts;
    }
    void stop_candles_stream(const std::string&, int) override
    {
        const std::lock_guard lock(m_mutex);
        ++m_stops;
        m_changed.notify_all();
    }
    std::map<std::int64_t, FacadeJson> get_realtime_candles(const std::string&, int) override { return candles(); }
    FacadeJson get_digital_position(std::int64_t) override { return position; }
    int minimum_amount() override
    {
        if (on_minimum) {
            on_minimum();
        }
        return minimum;
    }

    // Waits (on the event, not a sleep) until every stream start has its stop.
    bool balanced()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(5), [this] { return m_starts == m_stops; });
    }
    int starts() const
    {
        const std::lock_guard lock(m_mutex);
        return m_starts;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_starts = 0;
    int m_stops = 0;
};

// One standard-list signal run on the test thread against a scripted facade,
// on a fake clock at 09:59:00 of 5 October 2020, in a fresh working folder.
// The robot state starts as a run leaves it: default options (news and trend
// filters off), stops at +10/-10, nothing scheduled.
class ExecutionFixture : public ::testing::Test
{
public:
    TempDir dir;
    WorkingDirScope cwd { dir.path() };
    FakeClockScope clock { make_datetime(2020, 10, 5, 9, 59, 0) };
    ::testing::NiceMock<MockTradingFacade>* facade = nullptr;
    std::shared_ptr<BrokerSession> session;
    std::shared_ptr<RecordingReporter> reporter = std::make_shared<RecordingReporter>();
    std::shared_ptr<ScriptedExtras> extras = std::make_shared<ScriptedExtras>();
    std::shared_ptr<RunContext> run;

    void SetUp() override
    {
        resetRobotState();
        session = std::make_shared<BrokerSession>(
            "robo@example.com", "senha", [this](const std::string&, const std::string&) {
                auto made = std::make_unique<::testing::NiceMock<MockTradingFacade>>();
                facade = made.get();
                scriptMarket(*made);
                return made;
            });
        ASSERT_TRUE(session->login().logged);
        session->set_operacao_channel("buy");
        run = std::make_shared<RunContext>();
        run->reporter = reporter;
        run->corretora = session;
        run->generation = begin_run_generation();
        run->extras = extras;
    }

    static void resetRobotState()
    {
        reset_trading_state(10.0);
        Globais& g = globais();
        g.configs.set_option("resultado", "delay", 2);
        g.saldo_atual.store(Number(0));
        g.soros_nivel_atual = 0;
        g.trava_seguranca = false;
        const std::lock_guard lock(g.lock);
        g.trava_seguranca_name.reset();
        g.soros_obj = std::make_shared<Soros>();
        g.sorosgale_obj = std::make_shared<sorosgale>();
        g.sorosgale2_obj = std::make_shared<sorosgalev3>();
        g.manual_obj.reset();
    }

    // EURUSD open for every type, digital paying 87 and turbo 85; orders
    // accepted; results won; a balance of 100.
    void scriptMarket(::testing::NiceMock<MockTradingFacade>& f)
    {
        using ::testing::_;
        using ::testing::Return;
        ON_CALL(f, connect()).WillByDefault(Return(FacadeStatus { true, std::nullopt }));
        ON_CALL(f, check_connect()).WillByDefault(Return(true));
        ON_CALL(f, get_balance()).WillByDefault(Return(std::optional<Number>(Number(100.0))));
        OpenTimeMap open;
        for (const char* kind : { "digital", "turbo", "binary" }) {
            open[kind]["EURUSD"]["open"] = true;
        }
        ON_CALL(f, get_all_open_time()).WillByDefault(Return(open));
        ProfitMap profit;
        profit["EURUSD"]["turbo"] = 0.85;
        profit["EURUSD"]["binary"] = 0.80;
        ON_CALL(f, get_all_profit()).WillByDefault(Return(profit));
        ON_CALL(f, get_digital_current_profit(_, _)).WillByDefault(Return(std::optional<double>(87.0)));
        ON_CALL(f, buy(_, _, _, _)).WillByDefault([](double, const std::string&, const std::string&, int) {
            return BinaryBuyResult { true, FacadeJson(101), 1.10500, oneMinuteExpiry() };
        });
        ON_CALL(f, await_binary_settlement(_, _, _)).WillByDefault(Return(BinaryWinResult { "win", Number(0.85) }));
        ON_CALL(f, get_server_timestamp()).WillByDefault([] { return Clock::instance().epoch_seconds(); });
        ON_CALL(f, buy_digital_spot(_, _, _, _)).WillByDefault(Return(FlaggedReply { true, FacadeJson(202) }));
        ON_CALL(f, get_digital_position(_)).WillByDefault([](std::int64_t id) {
            FacadeJson order { { "id", id }, { "instrument_strike", 1.105 },
                { "instrument_expiration", oneMinuteExpiry() * 1000 } };
            return FacadeJson { { "msg", { { "position", { { "orders", FacadeJson::array({ order }) } } } } } };
        });
        ON_CALL(f, await_digital_settlement(_, _)).WillByDefault(Return(DigitalWinResult { true, Number(0.87) }));
    }

    // The expiry the broker gives a one-minute order placed now: the next
    // minute, or the one after when less than 30 s are left.
    static std::int64_t oneMinuteExpiry()
    {
        const auto now = static_cast<std::int64_t>(Clock::instance().epoch_seconds());
        return (now + 30) / 60 * 60 + 60;
    }

    static std::int64_t epochAt(int hour, int minute, int second = 0)
    {
        return static_cast<std::int64_t>(epoch_from_local(make_datetime(2020, 10, 5, hour, minute, second)));
    }

    // A signal of `hora` (10:00 unless said) filed in its slot of the schedule.
    SignalRecordPtr schedule(
        int number, const std::string& direcao = "CALL", int timeframe = 1, int hour = 10, int minute = 0)
    {
        auto record = std::make_shared<SignalRecord>();
        const LocalDateTime when = make_datetime(2020, 10, 5, hour, minute, 0);
        record->datetime = format_datetime(when);
        record->datetime_atual = record->datetime;
        record->datetime_key = record->datetime;
        record->par = "EURUSD";
        record->dia = "05";
        record->hora = format_datetime(when, "%H:%M");
        record->direcao = direcao;
        record->timeframe = timeframe;
        record->expiracao = format_datetime(when + std::chrono::minutes(timeframe));
        record->number = number;
        Globais& g = globais();
        const std::lock_guard lock(g.lock);
        g.sinais[record->datetime].push_back(record);
        return record;
    }

    void work(const SignalRecordPtr& record) { run_signal_worker(run, record); }

    static std::string situacao(const SignalRecordPtr& record)
    {
        const std::lock_guard lock(globais().lock);
        return record->situacao;
    }
    static bool cancelled(const SignalRecordPtr& record)
    {
        const std::lock_guard lock(globais().lock);
        return record->cancel;
    }

    std::vector<std::string> logs() const { return reporter->logs(); }

    // Entries of the day's order log without their stamps.
    std::vector<std::string> orderLog() const
    {
        std::vector<std::string> lines;
        const auto file = dir / "Logs/erro_log_05-10-20.log";
        if (std::filesystem::exists(file)) {
            for (const std::string& line : split(TempDir::read(file), "\n")) {
                if (line.size() > 27) {
                    lines.push_back(line.substr(27));
                }
            }
        }
        return lines;
    }

    static void set(std::string_view section, std::string_view option, ConfigValue value)
    {
        ASSERT_TRUE(globais().configs.set_option(section, option, std::move(value))) << section << "." << option;
    }
};

} // namespace robo::test
