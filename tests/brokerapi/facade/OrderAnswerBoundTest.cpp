#include "FacadeLoopback.h"

#include "brokerapi/facade/DigitalInstrument.h"
#include "support/FakeClock.h"
#include "util/WakeSignal.h"

#include <nlohmann/json.hpp>

#include <ostream>
#include <string>

namespace robo::test {
namespace {

using namespace std::chrono_literals;
using json = FacadeJson;

constexpr std::int64_t kOptionId = 424242;

// An order's answer lands this long after its send was written, on the fake clock: the
// wait for it takes it inside the order's own bound and leaves it to the late road past it.
struct AnswerMoment
{
    char kind; // 'B' binary, 'D' digital
    Clock::Duration after;
    bool taken;
};

void PrintTo(const AnswerMoment& moment, std::ostream* out)
{
    *out << moment.kind << " answer at bound " << (moment.after.count() < 0 ? "- " : "+ ")
         << std::chrono::duration_cast<std::chrono::milliseconds>(moment.after).count()
            * (moment.after.count() < 0 ? -1 : 1)
         << " ms";
}

class OrderAnswerBound : public FacadeLoopback, public ::testing::WithParamInterface<AnswerMoment>
{
protected:
    // The answer the receive thread would file for the order awaited now: the
    // binary's key is the one its waiter preset, the digital's the request id it sent.
    void file_answer(char kind)
    {
        auto& slots = brokerapi::ReplySlots::shared();
        if (kind == 'B') {
            std::lock_guard guard(slots.mutex());
            for (auto& [key, answer] : slots.buy_multi_option) {
                if (answer.value("id", json()).is_null()) {
                    answer = json { { "id", kOptionId }, { "value", 80 }, { "exp", m_expiry } };
                }
            }
        } else {
            const auto placement
                = [](const nlohmann::json& frame) { return named(frame, "digital-options.place-digital-option"); };
            ASSERT_TRUE(m_sim->wait_for_frame(placement, 10s));
            const std::string rid = sent("digital-options.place-digital-option").front().value("request_id", "");
            std::lock_guard guard(slots.mutex());
            slots.digital_option_placed_id.set(json(rid), json(kOptionId));
            slots.note_placed(kOptionId);
        }
        WakeSignal::arrivals().notify();
    }

    std::int64_t m_expiry = 0;
};

TEST_P(OrderAnswerBound, AnAnswerJustInsideTheBoundIsTakenAndJustOutsideItIsLeftForTheLateRoad)
{
    const AnswerMoment moment = GetParam();
    BrokerFacade& f = connected();
    m_sim->scenario().silent_names.insert("sendMessage/binary-options.open-option");
    m_sim->scenario().silent_names.insert("sendMessage/digital-options.place-digital-option");
    m_expiry = static_cast<std::int64_t>(f.get_server_timestamp()) + 120;

    // Both orders wait 15 s for the broker's word.
    const Clock::Duration bound = 15s;
    bool answered = false;
    std::string key;
    {
        // From here on only the order's own wait sleeps on the clock: it stands still between looks.
        auto owned = std::make_shared<FakeClock>(m_clock->now());
        ScopedClockOverride frozen(owned);
        owned->at(bound + moment.after, [&] { file_answer(moment.kind); });
        if (moment.kind == 'B') {
            const BinaryBuyResult placed = f.buy(10.0, "EURUSD", "call", 1);
            answered = placed.check;
            key = placed.answer_key;
            EXPECT_NE(placed.no_answer, moment.taken);
            if (moment.taken) {
                EXPECT_EQ(placed.id, kOptionId);
            }
        } else {
            const FlaggedReply placed = f.buy_digital_spot("EURUSD", 5.0, "put", 1);
            answered = placed.check;
            key = placed.answer_key;
            EXPECT_NE(placed.no_answer, moment.taken);
            if (moment.taken) {
                EXPECT_EQ(placed.value, kOptionId);
            }
            // Answered or not, the order tells the expiry it asked for: the instrument's minute.
            EXPECT_TRUE(m_sim->wait_for_frame(
                [](const nlohmann::json& frame) { return named(frame, "digital-options.place-digital-option"); }, 10s));
            const auto sentPlacement = sent("digital-options.place-digital-option");
            const auto instrument = parse_digital_instrument(sentPlacement.empty()
                    ? std::string()
                    : sentPlacement.front()["msg"]["body"].value("instrument_id", std::string()));
            EXPECT_TRUE(instrument);
            EXPECT_EQ(placed.expiry, instrument ? std::optional<std::int64_t>(instrument->expiry) : std::nullopt);
        }
        EXPECT_EQ(owned->slept(), moment.taken ? bound + moment.after : bound) << "the wait ended at its own bound";
        if (!moment.taken) {
            // Past the bound the answer still lands, and it is the order's: never a refusal, never lost.
            owned->advance(2 * moment.after);
            const auto late = f.late_order_answer(moment.kind, key);
            ASSERT_TRUE(late);
            EXPECT_TRUE(late->check);
            EXPECT_EQ(late->id, kOptionId);
            f.forget_order_answer(moment.kind, key);
        }
    }
    EXPECT_EQ(answered, moment.taken);
}

INSTANTIATE_TEST_SUITE_P(Moments, OrderAnswerBound,
    ::testing::Values(AnswerMoment { 'B', -1ms, true }, AnswerMoment { 'B', 1ms, false },
        AnswerMoment { 'D', -1ms, true }, AnswerMoment { 'D', 1ms, false }),
    [](const ::testing::TestParamInfo<AnswerMoment>& info) {
        return std::string(info.param.kind == 'B' ? "Binary" : "Digital")
            + (info.param.taken ? "JustInside" : "JustOutside");
    });

} // namespace
} // namespace robo::test
