// Whole runs against a broker that misbehaves the way real connections do.
// Each run is judged from both sides: the options the broker opened against
// the orders the robot booked, one option at most per signal, and the run
// ending by itself within the last expiry plus the result margin.
#include "SimulatedRun.h"

#include "brokercon/BrokerSession.h"
#include "brokersim/HostileFrames.h"
#include "config_models/ConfigFile.h"
#include "globais/Globais.h"
#include "globais/GlobalConfig.h"
#include "robot/control/FakeRunWindow.h"
#include "robot/control/RedefinirGlobais.h"
#include "robot/control/RobotControl.h"
#include "robot/execution/OrderExecution.h"
#include "support/RecordingReporter.h"
#include "util/Numbers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <tuple>

namespace robo::e2e {
namespace {

using namespace std::chrono;
using demo::DemoLayout;
using Json = nlohmann::json;

constexpr milliseconds kRealBound { 120000 };

struct EndedSignal
{
    std::string par;
    std::string situacao;
    double ganho = 0.0;
};

bool booked(const EndedSignal& signal)
{
    for (const char* head : { "Win ", "Loss ", "Equal " }) {
        if (signal.situacao.rfind(head, 0) == 0) {
            return true;
        }
    }
    return false;
}

// The schedule's records once every one has ended and no result is awaited.
std::optional<std::vector<EndedSignal>> ended_signals(std::size_t expected)
{
    if (orders_awaiting_result() > 0) {
        return std::nullopt;
    }
    Globais& state = globais();
    const std::lock_guard lock(state.lock);
    std::vector<EndedSignal> out;
    for (const auto& [key, records] : state.sinais) {
        for (const auto& record : records) {
            if (!record->cancel) {
                return std::nullopt;
            }
            out.push_back({ record->par, record->situacao, record->ganho.as_double() });
        }
    }
    if (out.size() != expected) {
        return std::nullopt;
    }
    return out;
}

struct Fault
{
    const char* name;
    // Switched on before the run starts.
    std::function<void(SimulatedRun&)> before;
    // Done once the broker has answered the first order (the order is open).
    std::function<void(sim::SimBroker&)> once_open = nullptr;
    DemoLayout layout = DemoLayout::Standard;
    bool same_minute = false;
    // WebSocket sessions the robot opened at least: the login's and each reconnect the fault
    // must cause.
    int sessions = 1;
    bool every_signal_traded = false; // the fault is over before the second signal is due
    // Books without open times cannot tell the lost order's option from another device's twin:
    // there its row may end without an answer, its option unbooked, but never with the twin's result.
    bool untold_in_bare_books = false;
    int signals = 2;
};

constexpr const char* kNoAnswer = "Ordem Sem Resposta Da Corretora.";

// Each fault runs against both forms of the broker's books: the full one, and
// one that lists only an option's id, result, amounts, asset, direction and expiry.
using FaultRun = std::tuple<Fault, bool>;

// A line that shows "nan" or "inf" where a number should be.
bool shows_no_number(const std::string& line)
{
    static const std::regex kNoNumber("(^|[^a-z])(nan|inf|infinity)([^a-z]|$)", std::regex::icase);
    return std::regex_search(line, kNoNumber);
}

bool shown_refused(const EndedSignal& signal)
{
    return signal.situacao.rfind("Ordem Recusada", 0) == 0;
}

class BrokerFaultRun : public ::testing::TestWithParam<FaultRun>
{
protected:
    static constexpr int kSignals = 2;

    BrokerFaultRun()
        : world(fault().layout, fault().signals, fault().same_minute)
    {
        redefinir_globais();
        EXPECT_TRUE(loadconfig());
    }
    ~BrokerFaultRun() override
    {
        if (HasFailure()) {
            std::cerr << "run log:\n" << ::testing::PrintToString(reporter->logs()) << '\n';
            const std::lock_guard lock(globais().lock);
            for (const auto& [key, records] : globais().sinais) {
                for (const auto& record : records) {
                    std::cerr << "signal " << key << ' ' << record->par << ": " << record->situacao
                              << (record->cancel ? " (ended)" : "") << '\n';
                }
            }
        }
        redefinir_globais();
    }

    static const Fault& fault() { return std::get<0>(GetParam()); }
    static bool bareBooks() { return std::get<1>(GetParam()); }

    // Seconds since the epoch when the last signal's one-minute option expires.
    double lastExpiry() const
    {
        const auto last = world.signal_list().back().when + minutes(1);
        return epoch_from_local(last);
    }

    SimulatedRun world;
    std::shared_ptr<test::RecordingReporter> reporter = std::make_shared<test::RecordingReporter>();
    std::shared_ptr<test::FakeRunWindow> window = std::make_shared<test::FakeRunWindow>();
};

TEST_P(BrokerFaultRun, EveryOptionTheBrokerOpenedIsBookedOnceWithItsResultAndTheRunEndsByItself)
{
    sim::SimBroker& broker = world.broker();
    world.market().switches().bare_history = bareBooks();
    if (fault().before) {
        fault().before(world);
    }
    RunEnvironment env;
    env.reporter = reporter;
    env.window = window;
    RobotControl control(env);
    RunForm form = world.form(fault().layout == DemoLayout::Mt4);
    // Two signals of one minute are both traded only where the window allows repeats.
    form.gale = fault().same_minute;
    ASSERT_TRUE(control.iniciar_button(form));

    if (fault().once_open) {
        ASSERT_TRUE(broker.wait_until([&] { return !broker.opened_options().empty(); }, kRealBound));
        fault().once_open(broker);
    }

    std::vector<EndedSignal> ended;
    ASSERT_TRUE(reporter->wait_until(
        [&] {
            if (const auto now = ended_signals(world.signal_list().size())) {
                ended = *now;
                return true;
            }
            return false;
        },
        kRealBound));
    // On the broker's clock, which times the expiries and their settlements.
    const double brokerAhead = static_cast<double>(broker.scenario().clock_skew_ms.load()) / 1000.0;
    const double endedAfterExpiry = Clock::instance().epoch_seconds() + brokerAhead - lastExpiry();

    const auto options = broker.opened_options();
    const auto bookedCount = std::count_if(ended.begin(), ended.end(), booked);
    std::cout << "[fault] " << fault().name << (bareBooks() ? " (bare books)" : " (full books)") << ": options opened "
              << options.size() << ", orders booked " << bookedCount << ", run ended " << endedAfterExpiry
              << " s after the last expiry\n";

    // Orders the broker opened whose rows ended without an answer (one never opened may end so too).
    const auto untold = std::count_if(ended.begin(), ended.end(), [&](const EndedSignal& signal) {
        return signal.situacao.find(kNoAnswer) != std::string::npos
            && std::any_of(options.begin(), options.end(), [&](const auto& o) { return o.asset == signal.par; });
    });
    if (!(fault().untold_in_bare_books && bareBooks())) {
        EXPECT_EQ(untold, 0);
    }
    EXPECT_EQ(static_cast<long>(options.size()), static_cast<long>(bookedCount + untold));
    EXPECT_EQ(broker.hostile().armed(), 0u) << "every frame the fault armed was sent";
    const auto frames = broker.received_frames();
    EXPECT_GE(std::count_if(frames.begin(), frames.end(),
                  [](const std::string& frame) { return frame.find(R"("ssid")") != std::string::npos; }),
        fault().sessions);
    if (fault().every_signal_traded) {
        EXPECT_EQ(options.size(), static_cast<std::size_t>(kSignals));
    }
    std::map<std::string, int> perAsset;
    for (const auto& option : options) {
        ++perAsset[option.asset];
        EXPECT_TRUE(option.settled) << option.asset;
    }
    for (const auto& signal : ended) {
        SCOPED_TRACE(signal.par + " " + signal.situacao);
        EXPECT_LE(perAsset[signal.par], 1) << "one signal, one option at most";
        const auto option
            = std::find_if(options.begin(), options.end(), [&](const auto& o) { return o.asset == signal.par; });
        if (option == options.end()) {
            // Never opened: never booked, whatever the robot could tell of it.
            EXPECT_FALSE(booked(signal));
            continue;
        }
        EXPECT_FALSE(shown_refused(signal)) << "the broker executed it";
        if (signal.situacao.find(kNoAnswer) != std::string::npos) {
            EXPECT_DOUBLE_EQ(signal.ganho, 0.0);
            continue;
        }
        EXPECT_TRUE(booked(signal));
        const std::string head = option->result == "win" ? "Win " : option->result == "loose" ? "Loss " : "Equal ";
        EXPECT_EQ(signal.situacao.rfind(head, 0), 0u);
        EXPECT_DOUBLE_EQ(round2(signal.ganho), round2(option->profit));
    }
    Globais& state = globais();
    EXPECT_EQ(state.wins.load() + state.hits.load(), static_cast<int>(bookedCount));
    double rowsGanho = 0.0;
    for (const auto& signal : ended) {
        rowsGanho += signal.ganho;
    }
    EXPECT_DOUBLE_EQ(round2(state.ganho.get().as_double()), round2(rowsGanho)) << "Ganho is the sum of the rows";
    for (const auto& line : reporter->lines()) {
        EXPECT_FALSE(shows_no_number(line)) << line;
    }
    // An order unknown to the end is searched for until its bound, the expiry plus the
    // margin; the row it then files takes a moment more.
    EXPECT_LE(endedAfterExpiry, std::chrono::duration<double>(BrokerSession::kResultMargin).count() + 10.0);

    control.parar();
    ASSERT_TRUE(reporter->wait_until([&] { return !control.run_in_progress(); }, kRealBound));
}

// Long frames stream to the robot for 15 s of the run's clock from the moment
// the first order is open, which the second signal's entry comes after.
std::function<void(sim::SimBroker&)> largeFrames(const char* name, std::size_t bytes, double perSecond)
{
    return [=](sim::SimBroker& broker) {
        sim::LargeFrameStream stream;
        stream.name = name;
        stream.bytes = bytes;
        stream.per_second = perSecond;
        stream.span = seconds(15);
        broker.large_frames().start(stream);
        EXPECT_TRUE(broker.wait_until([&] { return broker.large_frames().sent() >= 1; }, kRealBound));
        EXPECT_TRUE(broker.wait_until([&] { return !broker.large_frames().running(); }, kRealBound));
    };
}

void dropAfterTheFirstOrder(SimulatedRun& run)
{
    run.broker().scenario().drop_after_order = 1;
}

std::function<void(SimulatedRun&)> dropThenBooks(sim::BooksFault fault)
{
    return [fault](SimulatedRun& run) {
        dropAfterTheFirstOrder(run);
        run.market().switches().books_fault = fault;
        run.market().switches().books_faults = 1;
    };
}

// Orders of one kind only: "Binária" or "Digital".
void tradeOnly(const char* kind)
{
    EXPECT_TRUE(globais().configs.set_option("preop", "select_type", kind));
}

// The broker's clock `behind` seconds behind the machine's, everything it stamps included,
// and the first order's answer lost with its connection.
std::function<void(SimulatedRun&)> clockBehindAndTheFirstAnswerLost(int behind, const char* kind)
{
    return [behind, kind](SimulatedRun& run) {
        dropAfterTheFirstOrder(run);
        run.broker().scenario().clock_skew_ms = -1000LL * behind;
        tradeOnly(kind);
    };
}

// The first order's answer lost, and every query of the broker's books answered `late` s late.
std::function<void(SimulatedRun&)> booksLateAfterALostAnswer(const char* kind, int late = 30)
{
    return [kind, late](SimulatedRun& run) {
        dropAfterTheFirstOrder(run);
        run.broker().scenario().books_answer_delay = seconds(late);
        tradeOnly(kind);
    };
}

// The first order's answer lost, and another device of the account opened the same option
// 3 s before it: the robot books its own option, never the other's.
std::function<void(SimulatedRun&)> foreignTwinOfALostOrder(const char* kind)
{
    return [kind](SimulatedRun& run) {
        dropAfterTheFirstOrder(run);
        run.broker().scenario().foreign_twin_of_order = 1;
        run.broker().scenario().foreign_twin_before = seconds(3);
        tradeOnly(kind);
    };
}

// The first order's settlement never pushed, and every query of the broker's books answered 20 s late.
std::function<void(SimulatedRun&)> noSettlementPushedAndBooksLate(const char* kind)
{
    return [kind](SimulatedRun& run) {
        run.broker().scenario().withhold_settlement_of_order = 1;
        run.broker().scenario().books_answer_delay = seconds(20);
        tradeOnly(kind);
    };
}

// Binary options only: their settlements are pushed, and their answers name an expiry.
void binaryOnly(SimulatedRun&)
{
    tradeOnly("Binária");
}

// Once the first order is open: a settlement of it of the broker's own making, pushed
// long before its expiry.
std::function<void(sim::SimBroker&)> forgedSettlement(Json win, Json sum, Json winAmount)
{
    return [=](sim::SimBroker& b) {
        const std::int64_t id = b.opened_options().front().id;
        for (const auto& connection : b.connections()) {
            connection->send_text(sim::HostileFrames::settlement(id, win, sum, winAmount));
        }
    };
}

std::function<void(SimulatedRun&)> answeredExpiry(sim::MarketSwitches::ExpiryAnswer answer)
{
    return [answer](SimulatedRun& r) {
        binaryOnly(r);
        r.market().switches().answer_expiry(answer);
    };
}

const Fault kFaults[] = {
    { "the connection drops right after the broker executes the first order", dropAfterTheFirstOrder },
    { "every order is answered 20 s late",
        [](SimulatedRun& r) { r.broker().scenario().order_answer_delay = seconds(20); } },
    { "the connection drops after the first order and reconnects are refused for 5 s",
        [](SimulatedRun& r) {
            dropAfterTheFirstOrder(r);
            r.broker().scenario().refuse_reconnects = seconds(5);
        } },
    { "the connection drops after the first order and reconnects are refused for 30 s",
        [](SimulatedRun& r) {
            dropAfterTheFirstOrder(r);
            r.broker().scenario().refuse_reconnects = seconds(30);
        } },
    { "a drop after the first order and the next books query closes its connection",
        dropThenBooks(sim::BooksFault::close) },
    { "a drop after the first order and the next books query answers an error", dropThenBooks(sim::BooksFault::error) },
    { "a drop after the first order and the next books query answers empty", dropThenBooks(sim::BooksFault::empty) },
    { "binary the brokers clock 2 s behind and the first orders answer lost",
        clockBehindAndTheFirstAnswerLost(2, "Binária") },
    { "binary the brokers clock 5 s behind and the first orders answer lost",
        clockBehindAndTheFirstAnswerLost(5, "Binária") },
    { "digital the brokers clock 2 s behind and the first orders answer lost",
        clockBehindAndTheFirstAnswerLost(2, "Digital") },
    { "digital the brokers clock 5 s behind and the first orders answer lost",
        clockBehindAndTheFirstAnswerLost(5, "Digital") },
    // The instrument is named by the machine's minute, a minute or two past the broker's.
    { "digital the brokers clock 90 s behind and the first orders answer lost",
        clockBehindAndTheFirstAnswerLost(90, "Digital") },
    { "digital the brokers clock 30 s ahead and the first orders answer lost",
        clockBehindAndTheFirstAnswerLost(-30, "Digital") },
    { "binary another devices twin opened 3 s before the first order whose answer is lost",
        foreignTwinOfALostOrder("Binária"), nullptr, DemoLayout::Standard, false, 1, false, true },
    { "digital another devices twin opened 3 s before the first order whose answer is lost",
        foreignTwinOfALostOrder("Digital"), nullptr, DemoLayout::Standard, false, 1, false, true },
    { "binary the first orders answer lost and every books query answered 30 s late",
        booksLateAfterALostAnswer("Binária") },
    { "digital the first orders answer lost and every books query answered 30 s late",
        booksLateAfterALostAnswer("Digital") },
    // The books never answer in time: the settlement the broker pushes at the expiry, on the
    // connection made after the loss, is what finds the order and books it.
    { "binary the first orders answer lost and every books query answered 150 s late",
        booksLateAfterALostAnswer("Binária", 150) },
    { "digital the first orders answer lost and every books query answered 150 s late",
        booksLateAfterALostAnswer("Digital", 150) },
    { "two signals in one minute and a drop after the first order", dropAfterTheFirstOrder, nullptr,
        DemoLayout::Standard, true },
    { "MT4 two signals in one minute a drop after the first order and the next books query answers an error",
        dropThenBooks(sim::BooksFault::error), nullptr, DemoLayout::Mt4, true },
    { "MT4 two signals in one minute and every order answered 20 s late",
        [](SimulatedRun& r) { r.broker().scenario().order_answer_delay = seconds(20); }, nullptr, DemoLayout::Mt4,
        true },
    { "a 5 s outage while the first order is open",
        [](SimulatedRun& r) { r.broker().scenario().refuse_reconnects = seconds(5); },
        [](sim::SimBroker& b) { b.drop_connections(); } },
    { "MT4 digital a burst of five in one minute the first three answers lost and every books query answered 20 s "
      "late",
        [](SimulatedRun& r) {
            r.broker().scenario().withhold_answers_of_first_orders = 3;
            r.broker().scenario().books_answer_delay = seconds(20);
            tradeOnly("Digital");
        },
        nullptr, DemoLayout::Mt4, true, 1, false, false, 5 },
    { "the first order's settlement is never pushed",
        [](SimulatedRun& r) { r.broker().scenario().withhold_settlement_of_order = 1; } },
    { "binary the first orders settlement is never pushed and every books query answered 20 s late",
        noSettlementPushedAndBooksLate("Binária") },
    { "digital the first orders settlement is never pushed and every books query answered 20 s late",
        noSettlementPushedAndBooksLate("Digital") },
    { "the broker restarts while the first order is open", nullptr, [](sim::SimBroker& b) { b.restart(); } },
    { "frames nested past the bound, a heartbeat 70,000 deep among them, come at login and while an order is open",
        [](SimulatedRun& r) {
            r.broker().hostile().send_after("ssid",
                { sim::HostileFrames::nested_frame("heartbeat", 70000),
                    sim::HostileFrames::nested_frame("profile", 33) });
        },
        [](sim::SimBroker& b) {
            for (const auto& connection : b.connections()) {
                connection->send_text(sim::HostileFrames::nested_frame("timeSync", 70000));
                connection->send_text(sim::HostileFrames::nested_frame("socket-option-closed", 40));
            }
        } },
    // The first seconds of a run lead to a reconnect as later ones do: the mode switch meets
    // a frame that is not UTF-8; once it is tried again on a new connection, the balance's
    // answer is followed by a frame of 17 MiB, past any size the robot reads.
    { "a frame that is not UTF-8 then one of 17 MiB come right after login as the run selects its balance",
        [](SimulatedRun& r) {
            r.broker().hostile().send_after(
                "unsubscribeMessage/portfolio.position-changed", { "{\"name\":\"\xff\xfe\",\"msg\":{}}" });
            r.broker().hostile().send_after("sendMessage/get-balances",
                { R"({"name":"heartbeat","msg":")" + std::string(std::size_t { 17 } << 20, 'x') + "\"}" });
        },
        nullptr, DemoLayout::Standard, false, 3 },
    // Past the frame bound: each one drops the connection, and the robot connects again.
    { "frames of 15 MB under an unknown name stream for 15 s while the first order is open", nullptr,
        largeFrames("no-such-frame", 15000000, 1), DemoLayout::Standard, false, 1, true },
    // Within it: dropped on a look at the name, or parsed and dropped for want of a subscription.
    { "frames of 3 MB under an unknown name stream for 15 s while the first order is open", nullptr,
        largeFrames("no-such-frame", 3000000, 10), DemoLayout::Standard, false, 1, true },
    { "live deals of 3 MB nobody subscribed to stream for 15 s while the first order is open", nullptr,
        largeFrames("live-deal-binary-option-placed", 3000000, 5), DemoLayout::Standard, false, 1, true },
    // While the first order is open, so that the next order draws its key after the flood; at
    // login it would only outlast the login's waits on the run's fast clock.
    { "answers under ids nobody sent, every binary key and each kind of report, come while an order is open", nullptr,
        [](sim::SimBroker& b) {
            for (const auto& connection : b.connections()) {
                for (int key = 0; key <= 11100; ++key) {
                    connection->send_text(sim::HostileFrames::unknown_answer(sim::HostileFrames::Unknown::Option, key));
                }
                // Far from the ids the broker gives, so no report names a real order; past each store's bound.
                for (const auto kind : sim::HostileFrames::kAllUnknown) {
                    for (std::int64_t id = 900000000; id < 900000600; ++id) {
                        connection->send_text(sim::HostileFrames::unknown_answer(kind, id));
                    }
                }
            }
        } },
    { "the first order is settled as a win of 501.00 on its stake of 1.00 as soon as it is answered", binaryOnly,
        forgedSettlement("win", 1.0, 501.0) },
    { "the first order is settled as a win whose win_amount is nan", binaryOnly, forgedSettlement("win", 1.0, "nan") },
    { "the first order is settled as a win whose sum is -1e308", binaryOnly, forgedSettlement("win", -1e308, 1.8) },
    { "the first order is settled as a loss of its stake with a hexadecimal sum", binaryOnly,
        forgedSettlement("loose", "0x1p0", 0) },
    { "every order is answered with an expiry an hour before the one it asked for",
        answeredExpiry([](std::int64_t asked) { return Json(asked - 3600); }) },
    { "every order is answered with an expiry of 1e300", answeredExpiry([](std::int64_t) { return Json(1e300); }) },
};

INSTANTIATE_TEST_SUITE_P(
    Faults, BrokerFaultRun, ::testing::Combine(::testing::ValuesIn(kFaults), ::testing::Bool()), [](const auto& info) {
        std::string name;
        for (const char c : std::string(std::get<0>(info.param).name)) {
            if (std::isalnum(static_cast<unsigned char>(c))) {
                name += c;
            }
        }
        return name + (std::get<1>(info.param) ? "BareBooks" : "FullBooks");
    });

// The stakes the broker was sent, oldest first, in a sorosgale run of three signals a
// minute apart won at the broker (the second, due as the first expires, is cancelled:
// the model trades one at a time), whose first order `forge` settles in its own way as
// soon as it is answered (when set); `logs` gets the window's log.
std::vector<double> sorosgaleStakes(const std::function<void(sim::SimBroker&)>& forge, std::vector<std::string>& logs)
{
    SimulatedRun world(DemoLayout::Standard, 3);
    redefinir_globais();
    EXPECT_TRUE(loadconfig());
    // 0.5 % of a bank of 200.00: a first stake of 1.00.
    EXPECT_TRUE(globais().configs.set_option("gerenciamento", "entrada_fixa", false));
    EXPECT_TRUE(globais().configs.set_option("gerenciamento", "banca", 200.0));
    EXPECT_TRUE(globais().configs.set_option("sorosgale", "sorosgale", true));
    EXPECT_TRUE(globais().configs.set_option("sorosgale", "1_entrada", 0.5));
    binaryOnly(world);
    world.market().switches().force_outcome(std::string("win"));
    auto reporter = std::make_shared<test::RecordingReporter>();
    RunEnvironment env;
    env.reporter = reporter;
    env.window = std::make_shared<test::FakeRunWindow>();
    std::vector<double> stakes;
    {
        RobotControl control(env);
        EXPECT_TRUE(control.iniciar_button(world.form()));
        sim::SimBroker& broker = world.broker();
        if (forge) {
            EXPECT_TRUE(broker.wait_until([&] { return !broker.opened_options().empty(); }, kRealBound));
            forge(broker);
        }
        EXPECT_TRUE(reporter->wait_until([&] { return ended_signals(3).has_value(); }, kRealBound));
        control.parar();
        EXPECT_TRUE(reporter->wait_until([&] { return !control.run_in_progress(); }, kRealBound));
        auto options = broker.opened_options();
        std::sort(options.begin(), options.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
        for (const auto& option : options) {
            stakes.push_back(option.amount);
        }
    }
    logs = reporter->logs();
    redefinir_globais();
    return stakes;
}

// A forged win of 500.00 on the first order moves no money: the next stake is
// the one of the honest run, and the first order is booked as the books have it.
TEST(BrokerForgedSettlement, TheNextStakeIsTheHonestOneAfterAForgedWin)
{
    std::vector<std::string> honestLogs;
    std::vector<std::string> forgedLogs;
    const std::vector<double> honest = sorosgaleStakes(nullptr, honestLogs);
    const std::vector<double> forged = sorosgaleStakes(forgedSettlement("win", 1.0, 501.0), forgedLogs);

    std::cout << "[stakes] honest run:";
    for (const double stake : honest) {
        std::cout << ' ' << py_repr(stake);
    }
    std::cout << "; forged settlement run:";
    for (const double stake : forged) {
        std::cout << ' ' << py_repr(stake);
    }
    std::cout << '\n';
    ASSERT_EQ(honest.size(), 2u) << ::testing::PrintToString(honestLogs);
    EXPECT_DOUBLE_EQ(honest.front(), 1.0);
    EXPECT_EQ(forged, honest) << ::testing::PrintToString(forgedLogs);
    for (const auto& line : forgedLogs) {
        EXPECT_EQ(line.find("Lucro: 500"), std::string::npos) << line;
    }
}

// One signal's run, stopped by the user while its order is open.
class BrokerFaultStop : public ::testing::Test
{
protected:
    BrokerFaultStop()
    {
        redefinir_globais();
        EXPECT_TRUE(loadconfig());
        env.reporter = reporter;
        env.window = std::make_shared<test::FakeRunWindow>();
    }
    ~BrokerFaultStop() override { redefinir_globais(); }

    SimulatedRun world { DemoLayout::Standard, 1 };
    std::shared_ptr<test::RecordingReporter> reporter = std::make_shared<test::RecordingReporter>();
    RunEnvironment env;
    sim::SimBroker& broker = world.broker();
};

// A stop while a settlement never comes says once what it waits for and
// never waits past the order's bound; the order is still booked.
TEST_F(BrokerFaultStop, AStopWaitsForTheOpenOrderOnlyUntilItsBoundAndSaysSo)
{
    RobotControl control(env);
    broker.scenario().withhold_settlement_of_order = 1;

    ASSERT_TRUE(control.iniciar_button(world.form()));
    ASSERT_TRUE(broker.wait_until([&] { return broker.answered_orders() >= 1; }, kRealBound));
    control.parar();
    ASSERT_TRUE(reporter->wait_until([&] { return !control.run_in_progress(); }, kRealBound));

    const double expiry = epoch_from_local(world.signal_list().front().when + minutes(1));
    EXPECT_LE(Clock::instance().epoch_seconds() - expiry,
        std::chrono::duration<double>(BrokerSession::kResultMargin).count() + 1);
    const auto logs = reporter->logs();
    const auto waiting = std::count_if(logs.begin(), logs.end(),
        [](const std::string& line) { return line.rfind("Aguardando Resultado De 1 Ordem(ns) Até ", 0) == 0; });
    EXPECT_EQ(waiting, 1) << ::testing::PrintToString(logs);
    EXPECT_NE(std::find(logs.begin(), logs.end(), "O Robo Foi PARADO."), logs.end());
    EXPECT_NE(std::find_if(logs.begin(), logs.end(),
                  [](const std::string& line) { return line.find(" | Resultado ") != std::string::npos; }),
        logs.end())
        << "the order is still booked";
    const auto options = broker.opened_options();
    ASSERT_EQ(options.size(), 1u);
    EXPECT_TRUE(options.front().settled);
}

// The broker gone for good while an order is open, then a stop: the result
// wait and the stop end by the order's bound on the robot's own clock, the
// window is given back, and the placed order's row is never "Cancelado".
TEST_F(BrokerFaultStop, AStopWithTheBrokerGoneEndsByTheOrdersBoundAndNeverCancelsItsRow)
{
    RobotControl control(env);

    ASSERT_TRUE(control.iniciar_button(world.form()));
    // Gone once the robot holds the order as executed.
    ASSERT_TRUE(reporter->wait_until(
        [&] {
            const auto logs = reporter->logs();
            return std::any_of(logs.begin(), logs.end(),
                [](const std::string& line) { return line.find("Ordem Executada Com Sucesso.") != std::string::npos; });
        },
        kRealBound));
    broker.scenario().refuse_reconnects = hours(1);
    broker.drop_connections();
    control.parar();
    ASSERT_TRUE(reporter->wait_until([&] { return !control.run_in_progress(); }, kRealBound));

    const double expiry = epoch_from_local(world.signal_list().front().when + minutes(1));
    EXPECT_LE(Clock::instance().epoch_seconds() - expiry,
        std::chrono::duration<double>(BrokerSession::kResultMargin).count() + 10);
    const auto logs = reporter->logs();
    EXPECT_NE(std::find(logs.begin(), logs.end(), "O Robo Foi PARADO."), logs.end());
    EXPECT_EQ(std::find_if(logs.begin(), logs.end(),
                  [](const std::string& line) { return line.find("Cancelado") != std::string::npos; }),
        logs.end())
        << ::testing::PrintToString(logs);
    const auto statuses = reporter->lines();
    EXPECT_EQ(std::find_if(statuses.begin(), statuses.end(),
                  [](const std::string& line) { return line.find("Cancelado: Desligado.") != std::string::npos; }),
        statuses.end());
}

// Parar pressed a second after an order whose answer is lost while reconnects
// are refused for 40 s: the first look for the order runs inside its send and
// outlasts the stop's own wait. The stop waits for that look, the search and
// the result; the row is never "Cancelado", the run ends by the order's bound,
// and the summary the run last draws, at "O Robo Foi PARADO." and at its end,
// holds the broker's result.
TEST_F(BrokerFaultStop, AStopWhileALostOrderIsSoughtWaitsForItAndTheResultReachesTheSummary)
{
    struct Drawn
    {
        std::vector<EndedSignal> rows;
        int wins = 0;
        int hits = 0;
        double ganho = 0.0;
    };
    std::mutex drawnMutex;
    std::optional<Drawn> lastDrawn; // at the run's last redraw
    std::optional<Drawn> drawnAtStop; // the last redraw before the run said it stopped
    std::vector<std::string> cancelledRows; // every row a redraw showed "Cancelado"
    reporter->on_report = [&](const std::string& line) {
        const std::lock_guard lock(drawnMutex);
        if (line == "refresh_dados") {
            Globais& state = globais();
            Drawn now { {}, state.wins.load(), state.hits.load(), state.ganho.get().as_double() };
            const std::lock_guard guard(state.lock);
            for (const auto& [key, records] : state.sinais) {
                for (const auto& record : records) {
                    now.rows.push_back({ record->par, record->situacao, record->ganho.as_double() });
                    if (record->situacao.rfind("Cancelado", 0) == 0) {
                        cancelledRows.push_back(record->par + " " + record->situacao);
                    }
                }
            }
            lastDrawn = std::move(now);
        } else if (line == "log: O Robo Foi PARADO.") {
            drawnAtStop = lastDrawn;
        }
    };
    RobotControl control(env);
    broker.scenario().drop_after_order = 1;
    broker.scenario().refuse_reconnects = seconds(40);

    ASSERT_TRUE(control.iniciar_button(world.form()));
    ASSERT_TRUE(broker.wait_until([&] { return !broker.opened_options().empty(); }, kRealBound));
    const double sentAt = Clock::instance().epoch_seconds();
    ASSERT_TRUE(reporter->wait_until([&] { return Clock::instance().epoch_seconds() >= sentAt + 1; }, kRealBound));
    control.parar();
    ASSERT_TRUE(reporter->wait_until([&] { return !control.run_in_progress(); }, kRealBound));
    const double expiry = epoch_from_local(world.signal_list().front().when + minutes(1));
    const double endedAfterExpiry = Clock::instance().epoch_seconds() - expiry;

    const auto options = broker.opened_options();
    const std::lock_guard lock(drawnMutex);
    ASSERT_TRUE(lastDrawn && drawnAtStop);
    const auto bookedCount = std::count_if(lastDrawn->rows.begin(), lastDrawn->rows.end(), booked);
    std::cout << "[fault] Parar 1 s after an order whose answer is lost while reconnects are refused for 40 s: options "
                 "opened "
              << options.size() << ", orders booked " << bookedCount << ", summary Wins " << lastDrawn->wins
              << " Losses " << lastDrawn->hits << " Ganho " << lastDrawn->ganho << ", run ended " << endedAfterExpiry
              << " s after the last expiry\n";

    ASSERT_EQ(options.size(), 1u);
    const auto& option = options.front();
    EXPECT_TRUE(option.settled);
    EXPECT_EQ(bookedCount, 1);
    ASSERT_EQ(lastDrawn->rows.size(), 1u);
    const EndedSignal& row = lastDrawn->rows.front();
    const std::string head = option.result == "win" ? "Win " : option.result == "loose" ? "Loss " : "Equal ";
    EXPECT_EQ(row.situacao.rfind(head, 0), 0u) << row.situacao;
    EXPECT_DOUBLE_EQ(round2(row.ganho), round2(option.profit));
    for (const Drawn* drawn : { &*drawnAtStop, &*lastDrawn }) {
        EXPECT_EQ(drawn->wins, option.result == "win" ? 1 : 0);
        EXPECT_EQ(drawn->hits, option.result == "win" ? 0 : 1);
        EXPECT_DOUBLE_EQ(round2(drawn->ganho), round2(option.profit));
    }
    EXPECT_LE(endedAfterExpiry, std::chrono::duration<double>(BrokerSession::kResultMargin).count() + 10.0);

    const auto logs = reporter->logs();
    const auto waiting = std::count_if(logs.begin(), logs.end(),
        [](const std::string& line) { return line.rfind("Aguardando Resultado De 1 Ordem(ns) Até ", 0) == 0; });
    EXPECT_EQ(waiting, 1) << ::testing::PrintToString(logs);
    const auto result = std::find_if(logs.begin(), logs.end(),
        [](const std::string& line) { return line.find(" | Resultado ") != std::string::npos; });
    const auto stopped = std::find(logs.begin(), logs.end(), "O Robo Foi PARADO.");
    ASSERT_NE(stopped, logs.end());
    EXPECT_LT(std::distance(logs.begin(), result), std::distance(logs.begin(), stopped))
        << "the result is booked before the run says it stopped";
    EXPECT_TRUE(cancelledRows.empty()) << ::testing::PrintToString(cancelledRows);
}

// Parar a second after an order whose answer is lost while every query of the books
// is answered 150 s late: the stop says the bound it waits for and ends by that bound
// plus 15 s; nothing changes after "O Robo Foi PARADO.", Ganho is the sum of the rows,
// and the broker's option is booked with its result, never "Cancelado".
void stopWithBooks150sLate(SimulatedRun& world, sim::SimBroker& broker, RunEnvironment& env,
    test::RecordingReporter& reporter, const char* kind)
{
    std::mutex drawnMutex;
    std::optional<double> announced; // the bound the stop said it waits for
    std::optional<double> stoppedAt;
    std::optional<std::vector<EndedSignal>> rowsAtStop;
    double ganhoAtStop = 0;
    const auto rows = [] {
        std::vector<EndedSignal> now;
        const std::lock_guard guard(globais().lock);
        for (const auto& [key, records] : globais().sinais) {
            for (const auto& record : records) {
                now.push_back({ record->par, record->situacao, record->ganho.as_double() });
            }
        }
        return now;
    };
    std::vector<EndedSignal> lastRows;
    double lastGanho = 0;
    reporter.on_report = [&](const std::string& line) {
        const std::lock_guard lock(drawnMutex);
        if (line.rfind("log: Aguardando Resultado De ", 0) == 0) {
            announced = last_result_bound();
        } else if (line == "log: O Robo Foi PARADO.") {
            stoppedAt = Clock::instance().epoch_seconds();
            rowsAtStop = rows();
            ganhoAtStop = globais().ganho.get().as_double();
        } else if (line == "refresh_dados") {
            lastRows = rows();
            lastGanho = globais().ganho.get().as_double();
        }
    };
    RobotControl control(env);
    broker.scenario().drop_after_order = 1;
    broker.scenario().books_answer_delay = seconds(150);
    tradeOnly(kind);

    ASSERT_TRUE(control.iniciar_button(world.form()));
    ASSERT_TRUE(broker.wait_until([&] { return !broker.opened_options().empty(); }, kRealBound));
    const double sentAt = Clock::instance().epoch_seconds();
    ASSERT_TRUE(reporter.wait_until([&] { return Clock::instance().epoch_seconds() >= sentAt + 1; }, kRealBound));
    control.parar();
    ASSERT_TRUE(reporter.wait_until([&] { return !control.run_in_progress(); }, kRealBound));
    ASSERT_TRUE(broker.wait_until([&] { return broker.opened_options().front().settled; }, kRealBound));

    const auto options = broker.opened_options();
    const std::lock_guard lock(drawnMutex);
    ASSERT_TRUE(announced && stoppedAt && rowsAtStop);
    std::cout << "[fault] " << kind << " Parar 1 s after an order whose answer is lost, books 150 s late: stopped "
              << *stoppedAt - *announced << " s after the bound it announced; row " << lastRows.front().situacao
              << "\n";
    EXPECT_LE(*stoppedAt, *announced + 15 + 1) << "by the announced bound plus one reply bound";
    ASSERT_EQ(options.size(), 1u);
    ASSERT_EQ(lastRows.size(), 1u);
    const EndedSignal& row = lastRows.front();
    // The settlement pushed at the expiry on the new connection finds the lost order
    // although the books never answer in time.
    EXPECT_TRUE(booked(row)) << row.situacao;
    const std::string head = options.front().result == "win" ? "Win "
        : options.front().result == "loose"                  ? "Loss "
                                                             : "Equal ";
    EXPECT_EQ(row.situacao.rfind(head, 0), 0u) << row.situacao;
    EXPECT_DOUBLE_EQ(round2(row.ganho), round2(options.front().profit));
    EXPECT_DOUBLE_EQ(round2(lastGanho), round2(row.ganho)) << "Ganho is the sum of the rows";
    ASSERT_EQ(rowsAtStop->size(), 1u);
    EXPECT_EQ(rowsAtStop->front().situacao, row.situacao) << "nothing changes after the stop";
    EXPECT_DOUBLE_EQ(ganhoAtStop, lastGanho);
}

TEST_F(BrokerFaultStop, BinaryAStopWithBooks150sLateEndsByTheBoundItAnnouncedPlusFifteenSeconds)
{
    stopWithBooks150sLate(world, broker, env, *reporter, "Binária");
}

TEST_F(BrokerFaultStop, DigitalAStopWithBooks150sLateEndsByTheBoundItAnnouncedPlusFifteenSeconds)
{
    stopWithBooks150sLate(world, broker, env, *reporter, "Digital");
}

} // namespace
} // namespace robo::e2e
