/*
 * Drives a BrokerFacade against a simulated broker and checks the account side and the asset
 * tables: alerts, the practice reset, instrument lists, name and leader board queries, and
 * payouts. The tests connect first, then replace one of the simulator's handlers or silence an
 * operation, call the facade and compare its result with the frames the simulator received. Where
 * an answer is withheld, shortened FacadeTimings keep the wait brief. Frames recorded earlier stay
 * in the list until clear_received_frames(), so a check that nothing was sent has to clear it
 * first.
 */
#include "FacadeLoopback.h"

#include "brokersim/AccountBook.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace robo::test {
namespace {

using json = FacadeJson;

// Answers one operation with `msg` plus a top-level "status".
void answer_with(
    sim::SimBroker& broker, const std::string& key, const std::string& name, nlohmann::json msg, int status = 2000)
{
    // The handler runs after this function has returned, so name, msg and status are captured by
    // copy; references would dangle by the time a frame arrives.
    broker.add_ws_handler(key, [name, msg, status](sim::SimConnection& conn, const nlohmann::json& frame) {
        // The request id is echoed so that the answer can be matched to its question; a frame
        // without one gets null instead of an exception.
        conn.send_frame(nlohmann::json { { "name", name },
            { "request_id", frame.value("request_id", nlohmann::json()) }, { "status", status }, { "msg", msg } });
    });
}

TEST_F(FacadeLoopback, AlertsSendTheirActivationsAndReturnTheBrokersVerdict)
{
    BrokerFacade& f = connected();
    const FlaggedReply created = f.create_alert("EURUSD", "turbo-option", 1.2, true);
    EXPECT_TRUE(created.check);
    EXPECT_FALSE(created.value.is_null());
    // The flag is sent inverted as a number: true becomes activations 0 here, and false in the
    // update below becomes 1.
    EXPECT_EQ(sent("create-alert").back()["msg"]["body"]["activations"], 0);
    EXPECT_TRUE(f.update_alert("EURUSD", created.value, 1.3, false).check);
    EXPECT_EQ(sent("update-alert").back()["msg"]["body"]["activations"], 1);

    // From here on a deletion is answered with status 4004. The facade reports that as check ==
    // false and hands over the broker's msg as the value, without throwing.
    answer_with(*m_sim, "sendMessage/delete-alert", "alert", { { "message", "Alert not found" } }, 4004);
    const FlaggedReply refused = f.delete_alert(created.value);
    EXPECT_FALSE(refused.check);
    EXPECT_EQ(refused.value["message"], "Alert not found");

    // The successful create-alert above is still recorded; without clearing it the emptiness check
    // below would fail. An unknown asset has to throw before any frame leaves.
    m_sim->clear_received_frames();
    EXPECT_THROW(f.create_alert("NOSUCHASSET", "turbo-option", 1.2, true), FacadeError);
    EXPECT_TRUE(sent("create-alert").empty());

    // A pushed event belongs to no request and arrives on its own time, so the trigger list is
    // polled instead of read once.
    m_sim->push("alert-triggered", { { "id", 5 }, { "active_id", 1 }, { "timestamp", 1600000000 }, { "value", 1.2 } });
    ASSERT_TRUE(eventually([&] { return !f.get_alerts_triggers().empty(); }));
}

TEST_F(FacadeLoopback, PracticeResetAnswersTheBrokersFlagOrNullWithoutAnswer)
{
    FacadeTimings quick;
    // Bounds the second reset, which gets no answer and would otherwise wait for the default reply
    // time.
    quick.reply = std::chrono::duration<double>(2.0);
    BrokerFacade& f = connected(quick);
    EXPECT_EQ(f.reset_practice_balance(), true);
    m_sim->scenario().silent_names.insert("sendMessage/reset-training-balance");
    EXPECT_TRUE(f.reset_practice_balance().is_null());
}

TEST_F(FacadeLoopback, AssetTableUpdateAddsTheInstrumentsAndKeepsItOrderedById)
{
    FacadeTimings quick;
    quick.suspend = std::chrono::duration<double>(0.01);
    BrokerFacade& f = connected(quick);
    // Only "crypto" lists an instrument; other types get an empty list. ZZCOIN takes id 5 and has
    // an empty schedule, and the checks below rely on both.
    m_sim->add_ws_handler("sendMessage/get-instruments", [](sim::SimConnection& conn, const nlohmann::json& frame) {
        const std::string type = frame["msg"]["body"]["type"];
        nlohmann::json list = nlohmann::json::array();
        if (type == "crypto") {
            list.push_back({ { "id", "ZZCOIN" }, { "active_id", 5 }, { "name", "ZZCOIN" },
                { "schedule", nlohmann::json::array() } });
        }
        sim::SimBroker::reply(conn, "instruments", { { "instruments", list } }, frame["request_id"]);
    });
    f.update_ACTIVES_OPCODE();
    EXPECT_EQ(brokerapi::active_id("ZZCOIN"), 5);
    const auto table = f.get_all_ACTIVES_OPCODE();
    // The table maps name to id, so the order is checked on the second member; a new entry must be
    // placed by its id, not appended.
    EXPECT_TRUE(
        std::is_sorted(table->begin(), table->end(), [](const auto& a, const auto& b) { return a.second < b.second; }));
    // Another asset already carried id 5: it stays the name of that id.
    EXPECT_NE(BrokerFacade::opcode_to_name(5), "ZZCOIN");

    const auto open = f.get_all_open_time(true);
    EXPECT_TRUE(open.contains("crypto"));
    // An empty schedule contains no opening period, so ZZCOIN is listed but closed.
    EXPECT_FALSE(open.at("crypto").at("ZZCOIN").at("open"));
}

TEST_F(FacadeLoopback, AssetTableUpdateThatCannotReadAListLeavesTheTableAsItWas)
{
    BrokerFacade& f = connected();
    m_sim->add_ws_handler("sendMessage/get-instruments", [](sim::SimConnection& conn, const nlohmann::json& frame) {
        // The record has an id but no active_id, so it can't be turned into a table entry and the
        // whole update has to fail.
        sim::SimBroker::reply(
            conn, "instruments", { { "instruments", { { { "id", "NOID" } } } } }, frame["request_id"]);
    });
    // Dereferencing copies the table, so the comparison after the failed update is made with the
    // old contents and not with a shared object.
    const auto before = *f.get_all_ACTIVES_OPCODE();
    EXPECT_THROW(f.update_ACTIVES_OPCODE(), FacadeError);
    EXPECT_EQ(*f.get_all_ACTIVES_OPCODE(), before);
}

TEST_F(FacadeLoopback, InstrumentListWithoutAnswerGivesUpAfterItsTries)
{
    FacadeTimings quick;
    quick.resend = std::chrono::duration<double>(0.1);
    quick.suspend = std::chrono::duration<double>(0.01);
    BrokerFacade& f = connected(quick);
    // Drops what was sent while connecting, so the count below covers this query alone.
    m_sim->clear_received_frames();
    m_sim->scenario().silent_names.insert("sendMessage/get-instruments");
    EXPECT_TRUE(f.get_instruments("forex").is_null());
    // One frame per try: the query is repeated resend_tries times, then null is returned instead
    // of an exception.
    EXPECT_EQ(sent("get-instruments").size(), static_cast<std::size_t>(quick.resend_tries));
}

TEST_F(FacadeLoopback, ReferenceQueriesReadTheBrokersAnswers)
{
    BrokerFacade& f = connected();
    // The plain answer names no asset.
    EXPECT_TRUE(f.get_name_by_activeId(1).is_null());
    // Replaces the plain answer with one that carries the name under data, active, name, which is
    // the path the facade has to follow.
    m_sim->add_ws_handler(
        "sendMessage/get-financial-information", [](sim::SimConnection& conn, const nlohmann::json& frame) {
            sim::SimBroker::reply(conn, "financial-information",
                { { "data", { { "active", { { "name", "Euro/Dollar" } } } } } }, frame["request_id"]);
        });
    EXPECT_EQ(f.get_name_by_activeId(1), "Euro/Dollar");

    EXPECT_FALSE(f.get_leader_board("Worldwide", 1, 10, 5).is_null());
    const auto body = sent("request-leaderboard-deals-client").back()["msg"]["body"];
    // "Worldwide" becomes country_id 0, and the arguments 1, 10 and 5 become from_position,
    // to_position and near_traders_count. The arguments left out show up as the remaining zeros
    // and top_type 2.
    EXPECT_EQ(body, nlohmann::json::parse(R"({"country_id":0,"user_country_id":0,"from_position":1,"to_position":10,
        "near_traders_country_count":0,"near_traders_count":5,"top_country_count":0,"top_count":0,"top_type":2})"));
    // An unknown country must throw before sending, so the earlier leader board request is cleared
    // first.
    m_sim->clear_received_frames();
    EXPECT_THROW(f.get_leader_board("XX", 1, 10, 5), FacadeError);
    EXPECT_TRUE(sent("request-leaderboard-deals-client").empty());
}

TEST_F(FacadeLoopback, BinaryOptionDetailHoldsTheRecordsThePayoutsComeFrom)
{
    BrokerFacade& f = connected();
    const auto detail = f.get_binary_option_detail();
    const ProfitMap profit = f.get_all_profit();
    ASSERT_FALSE(detail.empty());
    for (const auto& [asset, types] : detail) {
        for (const auto& [type, record] : types) {
            // Payout is what the commission leaves of 100: a commission of 20 gives (100 - 20) /
            // 100 = 0.8. Using at() makes an asset or type missing from either map fail the test.
            const double commission = record.at("option").at("profit").at("commission").get<double>();
            EXPECT_DOUBLE_EQ(profit.at(asset).at(type), (100.0 - commission) / 100.0) << asset << " " << type;
        }
    }
}

} // namespace
} // namespace robo::test
