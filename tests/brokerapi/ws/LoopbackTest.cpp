#include "brokerapi/Constants.h"
#include "brokerapi/GlobalValue.h"
#include "brokerapi/ReplySlots.h"
#include "brokerapi/WssConnection.h"
#include "brokerapi/ws/WebsocketClient.h"
#include "brokerapi/ws/channels/AlertRequests.h"
#include "brokerapi/ws/channels/BinaryOrders.h"
#include "brokerapi/ws/channels/DigitalOptionRequests.h"
#include "brokerapi/ws/channels/LegacyOptionRequests.h"
#include "brokerapi/ws/channels/MarginRequests.h"
#include "brokerapi/ws/channels/MarketDataQueries.h"
#include "brokerapi/ws/channels/PositionRequests.h"
#include "brokerapi/ws/channels/SessionRequests.h"
#include "brokerapi/ws/channels/Subscriptions.h"
#include "brokerapi/ws/channels/UserRequests.h"
#include "brokerapi/ws/objects/Candles.h"
#include "brokerapi/ws/objects/Game_betinfo_data.h"
#include "brokerapi/ws/objects/TimeSync.h"
#include "brokersim/SimBroker.h"
#include "brokersim/channels/ChannelHandlers.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

namespace robo::brokerapi::test {
namespace {

using namespace channels;
using namespace std::chrono_literals;

// A client made of the channels, the dispatch and the TLS transport, talking
// to the simulated broker on a loopback port.
class LoopbackClient : public ChannelApi, public WebsocketClientHost
{
public:
    explicit LoopbackClient(const robo::sim::SimBroker& sim)
        : m_connection("wss://localhost:" + std::to_string(sim.port()) + "/echo/websocket",
                       {[] { WebsocketClient::on_open(); },
                        [this](const std::string& text) { m_client.on_message(text); },
                        [](const std::string& error) { WebsocketClient::on_error(error); },
                        [] { WebsocketClient::on_close(); }},
                       sim.ca_file())
    {
    }

    void start() { m_connection.start(); }

    void send_websocket_request(const std::string& name, const Json& msg, const Json& request_id, bool) override
    {
        Json frame = Json::object();
        frame["name"] = name;
        frame["msg"] = msg;
        frame["request_id"] = request_id;
        m_connection.send_text(py_json_dumps(frame));
    }
    std::optional<std::int64_t> balance_id() const override { return 4001; }
    TimeSync& timesync() override { return slots.timesync(); }
    std::optional<std::int64_t> active_id_of(const std::string& asset) const override { return active_id(asset); }
    bool holds_answer(AwaitedSlot slot, const Json& request_id) const override
    {
        std::lock_guard lock(slots.mutex());
        return slot == AwaitedSlot::digital_option_placed_id ? slots.digital_option_placed_id.contains(request_id)
                                                             : slots.technical_indicators.contains(request_id);
    }

    ReplySlots& reply_slots() override { return slots; }
    ClientAnswers& answers() override { return own; }
    std::map<std::string, Json>& buy_multi_option() override { return slots.buy_multi_option; }
    ChannelApi& channel_api() override { return *this; }

    mutable ReplySlots slots;
    ClientAnswers own;
    std::string drawn_request_id; // returned by the channels that draw their own

private:
    WebsocketClient m_client{*this};
    WssConnection m_connection;
};

struct LoopbackCase
{
    const char* label;
    std::function<void(LoopbackClient&)> send;
    std::function<bool(LoopbackClient&)> landed; // read under the slot lock
};

void PrintTo(const LoopbackCase& c, std::ostream* os)
{
    *os << c.label;
}

class Loopback : public ::testing::TestWithParam<LoopbackCase>
{
protected:
    void SetUp() override
    {
        GlobalValue::instance().reset_for_tests();
        sim = std::make_unique<robo::sim::SimBroker>(robo::sim::SimOptions{dir.path()});
        robo::sim::register_channel_handlers(*sim);
        sim->start();
        client = std::make_unique<LoopbackClient>(*sim);
        client->start();
        ASSERT_TRUE(sim->wait_until([] { return GlobalValue::instance().check_websocket_if_connect() == 1; }, 10s));
        ASSERT_TRUE(sim->wait_until([&] { return client->slots.timesync().try_server_timestamp().has_value(); }, 10s));
    }

    void TearDown() override
    {
        client.reset();
        sim.reset();
    }

    bool landed(const std::function<bool(LoopbackClient&)>& check)
    {
        return sim->wait_until([&] {
            std::lock_guard lock(client->slots.mutex());
            return check(*client);
        }, 10s);
    }

    robo::test::TempDir dir;
    std::unique_ptr<robo::sim::SimBroker> sim;
    std::unique_ptr<LoopbackClient> client;
};

TEST_P(Loopback, AnswerLandsInItsSlot)
{
    GetParam().send(*client);
    EXPECT_TRUE(landed(GetParam().landed));
}

const LoopbackCase kCases[] = {
    {"balances", [](LoopbackClient& c) { Get_Balances{c}(); },
     [](LoopbackClient& c) { return !c.own.balances_raw.is_null(); }},
    {"binary_order", [](LoopbackClient& c) { Buyv3{c}(1, 1, "CALL", 1, 7); },
     [](LoopbackClient& c) { return c.slots.buy_multi_option.contains("7"); }},
    {"digital_order",
     [](LoopbackClient& c) { c.drawn_request_id = Digital_options_place_digital_option{c}("do1A20260105D120500T5MCSPT", 10); },
     [](LoopbackClient& c) { return c.slots.digital_option_placed_id.contains(Json(c.drawn_request_id)); }},
    {"digital_close", [](LoopbackClient& c) { Digital_options_close_position{c}(5); },
     [](LoopbackClient& c) { return c.own.result == true && !c.own.close_position_data.is_null(); }},
    {"digital_position", [](LoopbackClient& c) { Get_digital_position{c}(5, "p1"); },
     [](LoopbackClient& c) { return c.slots.position.contains(Json("p1")); }},
    {"candle_history", [](LoopbackClient& c) { GetCandles{c}(1, 60, 3, 1767614400, "EURUSD"); },
     [](LoopbackClient& c) {
         const auto list = c.slots.candles().get("EURUSD");
         return list && list->size() == 3;
     }},
    {"live_candles",
     [](LoopbackClient& c) {
         {
             std::lock_guard lock(c.slots.mutex());
             c.slots.real_time_candles_maxdict_table["EURUSD"][1] = 10;
         }
         Subscribe{c}(1, 1);
     },
     [](LoopbackClient& c) { return c.slots.candle_generated_check["EURUSD"][1]; }},
    {"digital_quotes", [](LoopbackClient& c) { Subscribe_Instrument_Quites_Generated{c}("EURUSD", 5); },
     [](LoopbackClient& c) {
         const auto& table = c.slots.instrument_quites_generated_data["EURUSD"][300];
         return table.contains("SYM") && std::abs(table["SYM"].get<double>() - 80.0) < 0.001;
     }},
    {"alert", [](LoopbackClient& c) { CreateAlert{c}(1, "forex", 1.5, 0, "a1"); },
     [](LoopbackClient& c) { return c.slots.alerts_user.contains(Json("a1")) && c.slots.alerts_user[Json("a1")][0] == true; }},
    {"indicators",
     [](LoopbackClient& c) { c.drawn_request_id = Technical_indicators{c}(1); },
     [](LoopbackClient& c) { return c.slots.technical_indicators.contains(Json(c.drawn_request_id)); }},
    {"order", [](LoopbackClient& c) { Get_order{c}(5); }, [](LoopbackClient& c) { return !c.own.order_data.is_null(); }},
    {"bet_info", [](LoopbackClient& c) { Game_betinfo{c}(Json::array({11})); },
     [](LoopbackClient& c) { return c.slots.game_betinfo().isSuccessful() == Json(true); }},
};
INSTANTIATE_TEST_SUITE_P(Channels, Loopback, ::testing::ValuesIn(kCases));

TEST_F(Loopback, HeartbeatIsAnsweredWithTheServerClock)
{
    sim->push("heartbeat", 123);
    EXPECT_TRUE(sim->wait_for_frame(
        [](const nlohmann::json& f) {
            return f.value("name", "") == "heartbeat" && f["msg"]["msg"]["heartbeatTime"] == 123 &&
                   f["msg"]["msg"]["userTime"].is_number_integer();
        },
        10s));
}

} // namespace
} // namespace robo::brokerapi::test
