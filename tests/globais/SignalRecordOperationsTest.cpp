/*
 * Checks the operations that cancel or update signal records in the schedule held by globais().
 * One family finds a single record by slot and number; the other walks the slots by date up to an
 * expiry and cancels what is still open. The names ending in _mt4 find the slot through
 * datetime_key, the others through datetime. Tests file shared records, call an operation and then
 * look at the same objects, so a change made in the schedule is visible through the pointers they
 * kept.
 */
#include "globais/SignalRecordOperations.h"
#include "globais/Globais.h"

#include "support/FakeClock.h"
#include "util/DateTime.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <thread>

namespace robo {
namespace {

// The situacao of a record that nothing has touched; the tests compare with it to show that an
// operation passed a record by.
constexpr const char* kWaiting = "Aguardando Horário...";

// Builds a record that is not yet in the schedule. Without a key, datetime_key stays empty, which
// is the plain layout; the MT4 tests pass the slot's key as the third argument.
SignalRecordPtr record(
    std::optional<int> number, const std::string& datetime, std::optional<std::string> key = std::nullopt)
{
    auto r = std::make_shared<SignalRecord>();
    r->number = number;
    r->datetime = datetime;
    r->datetime_key = std::move(key);
    return r;
}

// Gives the by-date walk a bound in 2099, later than the slots these tests file, so all of them
// fall within it. Its own time matches none of those records, so none is spared for having the
// same time.
SignalRecord stopRecord()
{
    SignalRecord r;
    r.datetime = "10:10:00 05/10/2099";
    r.expiracao = "10:11:00 05/10/2099";
    return r;
}

class SignalRecordOperationsTest : public ::testing::Test
{
protected:
    // The schedule belongs to the whole process, so records left by one test would be walked by
    // the next.
    void SetUp() override { schedule().clear(); }
    void TearDown() override { schedule().clear(); }

    // Has no data of its own: schedule() returns a new empty object at each call, and both methods
    // act on globais().sinais while holding globais().lock.
    struct Schedule
    {
        void clear()
        {
            std::lock_guard guard(globais().lock);
            globais().sinais = SignalSchedule {};
        }
        // Opens the slot if the key is new, otherwise appends. The key is not checked against the
        // record's own time, which lets tests file a record under a slot that its time does not
        // name.
        void file(const std::string& key, const SignalRecordPtr& r)
        {
            std::lock_guard guard(globais().lock);
            globais().sinais[key].push_back(r);
        }
    };
    static Schedule schedule() { return {}; }
    static void file(const std::string& key, const SignalRecordPtr& r) { schedule().file(key, r); }
};

using Mutation = std::function<void(const SignalRecord&)>;

// Runs the four by-number operations in both layouts through one table. Each row gives the state
// expected of the target afterwards, including the fields that the operation must leave alone:
// cancelar_sinal, for example, sets cancel but keeps the waiting text.
TEST_F(SignalRecordOperationsTest, ByNumberChangesTheFirstMatchOfTheNamedSlot)
{
    const struct
    {
        const char* name;
        bool mt4;
        Mutation change;
        std::string situacao;
        bool cancel;
        Number ganho;
    } cases[] = {
        { "cancelar_pelo_number", false, [](const auto& s) { cancelar_pelo_number(s, "Payout Baixo."); },
            "Cancelado: Payout Baixo.", true, Number(0) },
        { "cancelar_pelo_number_mt4", true, [](const auto& s) { cancelar_pelo_number_mt4(s, "Payout Baixo."); },
            "Cancelado: Payout Baixo.", true, Number(0) },
        { "cancelar_sinal", false, [](const auto& s) { cancelar_sinal(s, true); }, kWaiting, true, Number(0) },
        { "cancelar_sinal_mt4", true, [](const auto& s) { cancelar_sinal_mt4(s, true); }, kWaiting, true, Number(0) },
        { "atualizar_situacao", false, [](const auto& s) { atualizar_situacao(s, "Fazendo Entrada."); },
            "Fazendo Entrada.", false, Number(0) },
        { "atualizar_situacao_mt4", true, [](const auto& s) { atualizar_situacao_mt4(s, "Fazendo Entrada."); },
            "Fazendo Entrada.", false, Number(0) },
        { "atualizar_ganho", false, [](const auto& s) { atualizar_ganho(s, Number(1.74)); }, kWaiting, false,
            Number(1.74) },
        { "atualizar_ganho_mt4", true, [](const auto& s) { atualizar_ganho_mt4(s, Number(1.74)); }, kWaiting, false,
            Number(1.74) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        schedule().clear();
        // In the MT4 layout a slot holds a whole minute of signals with their own seconds.
        const std::string slot = "10:00:00 05/10/2026";
        const std::string other = "10:01:00 05/10/2026";
        // For an MT4 row time("10") gives "10:00:10 05/10/2026", which differs from the slot's
        // key; for a plain row the seconds are ignored and the result is the key itself.
        const auto time
            = [&](const char* seconds) { return c.mt4 ? "10:00:" + std::string(seconds) + " 05/10/2026" : slot; };
        const auto key = c.mt4 ? std::optional<std::string>(slot) : std::nullopt;
        const auto a = record(0, time("05"), key);
        const auto b = record(1, time("10"), key);
        const auto twin = record(1, time("20"), key); // same number later in the slot: only the first changes
        // Has the target's number but sits in another slot, so a search by number alone across the
        // schedule would be caught here.
        const auto elsewhere = record(1, other, c.mt4 ? std::optional<std::string>(other) : std::nullopt);
        file(slot, a);
        file(slot, b);
        file(slot, twin);
        file(other, elsewhere);

        // The caller's record is a copy: the change must reach the one in the schedule.
        const SignalRecord given = *b;
        // Only the slot and the number link this copy to b, so a change seen in b proves that the
        // lookup went through the schedule.
        c.change(given);

        EXPECT_EQ(b->situacao, c.situacao);
        EXPECT_EQ(b->cancel, c.cancel);
        EXPECT_EQ(b->ganho.str(), c.ganho.str());
        for (const auto& untouched : { a, twin, elsewhere }) {
            EXPECT_EQ(untouched->situacao, kWaiting);
            EXPECT_FALSE(untouched->cancel);
            EXPECT_EQ(untouched->ganho.str(), "0");
        }
        EXPECT_EQ(given.situacao, kWaiting);
    }
}

TEST_F(SignalRecordOperationsTest, ByNumberRepeatsAndReversals)
{
    const auto r = record(3, "10:00:00 05/10/2026");
    file(r->datetime, r);

    cancelar_pelo_number(*r, "Primeiro.");
    // A record that is already cancelled can be cancelled again by number, and the later reason
    // replaces the first. The by-date walk differs: it leaves cancelled records alone.
    cancelar_pelo_number(*r, "Segundo.");
    EXPECT_EQ(r->situacao, "Cancelado: Segundo.");
    EXPECT_TRUE(r->cancel);

    // Cleared again, the by-date walk treats it as open.
    cancelar_sinal(*r, false);
    EXPECT_FALSE(r->cancel);
    cancelar_por_data(stopRecord(), "Desligado.");
    EXPECT_EQ(r->situacao, "Cancelado: Desligado.");

    // A number the slot does not hold changes nothing and reports nothing.
    const auto stranger = record(99, r->datetime);
    EXPECT_NO_THROW(atualizar_situacao(*stranger, "x"));
    EXPECT_EQ(r->situacao, "Cancelado: Desligado.");
}

TEST_F(SignalRecordOperationsTest, ByNumberFailuresChangeNothing)
{
    const auto good = record(1, "10:00:00 05/10/2026");
    file(good->datetime, good);

    // Each row breaks a different part of the lookup: the slot, the number, the key. The last one
    // carries the time and number of a record that is filed, so it would succeed if the MT4 form
    // fell back to datetime.
    const struct
    {
        const char* name;
        std::function<void()> call;
    } cases[] = {
        { "slot not in the schedule", [] { cancelar_pelo_number(*record(1, "10:05:00 05/10/2026"), "x"); } },
        { "given record without number",
            [] { cancelar_pelo_number(*record(std::nullopt, "10:00:00 05/10/2026"), "x"); } },
        { "twin given a record without datetime_key",
            [] { atualizar_situacao_mt4(*record(1, "10:00:00 05/10/2026"), "x"); } },
    };
    for (const auto& c : cases) {
        EXPECT_THROW(c.call(), SignalRecordError) << c.name;
    }
    EXPECT_EQ(good->situacao, kWaiting);
    EXPECT_FALSE(good->cancel);

    // A record without number fails the walk when it is reached.
    const auto nameless = record(std::nullopt, good->datetime);
    const auto later = record(2, good->datetime);
    file(good->datetime, nameless);
    file(good->datetime, later);
    EXPECT_THROW(cancelar_pelo_number(*later, "x"), SignalRecordError);
    EXPECT_FALSE(later->cancel);
    EXPECT_NO_THROW(cancelar_pelo_number(*good, "x")) << "the match comes before the nameless record";

    schedule().clear();
    EXPECT_THROW(cancelar_sinal(*good, true), SignalRecordError) << "empty schedule";
}

TEST_F(SignalRecordOperationsTest, CancelByDateWalksEverySlotUpToTheExpiry)
{
    // As text "23:59:00 04/10/2026" sorts after "10:01:00 05/10/2026", so this record is cancelled
    // only if slots are compared as dates.
    const auto pastDay = record(0, "23:59:00 04/10/2026");
    const auto same = record(1, "10:00:00 05/10/2026");
    const auto settled = record(2, "10:00:00 05/10/2026");
    // This record and the next share the slot 10:01:00, so the bound is checked for both positions
    // in it.
    const auto sameTimeOtherSlot = record(3, "10:01:00 05/10/2026");
    const auto atBound = record(4, "10:01:00 05/10/2026");
    const auto after = record(5, "10:02:00 05/10/2026");
    // A finished record carries cancel = true as well, which is what makes the walk skip it and
    // keep its result text.
    settled->cancel = true;
    settled->situacao = "Win";
    for (const auto& r : { pastDay, same, settled, sameTimeOtherSlot, atBound, after }) {
        file(r->datetime, r);
    }

    // Works on a copy, so the new expiry stays out of the record in the schedule. The bound
    // becomes 10:01:00: slots up to and including it are walked, and 10:02:00 is left out.
    SignalRecord mine = *same;
    mine.expiracao = "10:01:00 05/10/2026";
    cancelar_por_data(mine, "Sobreposto.");

    EXPECT_EQ(pastDay->situacao, "Cancelado: Sobreposto.");
    EXPECT_TRUE(pastDay->cancel);
    EXPECT_EQ(same->situacao, kWaiting) << "its own time is spared";
    EXPECT_FALSE(same->cancel);
    EXPECT_EQ(settled->situacao, "Win");
    EXPECT_EQ(atBound->situacao, "Cancelado: Sobreposto.") << "a slot at the bound is included";
    EXPECT_EQ(sameTimeOtherSlot->situacao, "Cancelado: Sobreposto.");
    EXPECT_EQ(after->situacao, kWaiting);
    EXPECT_FALSE(after->cancel);
}

// An MT4 slot covers a minute, so sparing the whole slot would be too much: only records with the
// caller's exact datetime are kept. Here 10:00:15 is spared twice and 10:00:40, in the same slot,
// is cancelled.
TEST_F(SignalRecordOperationsTest, CancelByDateMt4SparesOnlyTheSameSecond)
{
    const std::string slot = "10:00:00 05/10/2026";
    const std::string next = "10:01:00 05/10/2026";
    const std::string later = "10:02:00 05/10/2026";
    const auto mine = record(0, "10:00:15 05/10/2026", slot);
    const auto sameSecond = record(1, "10:00:15 05/10/2026", slot);
    const auto sameMinute = record(2, "10:00:40 05/10/2026", slot);
    const auto nextMinute = record(3, "10:01:05 05/10/2026", next);
    const auto laterMinute = record(4, "10:02:00 05/10/2026", later);
    for (const auto& r : { mine, sameSecond, sameMinute }) {
        file(slot, r);
    }
    file(next, nextMinute);
    file(later, laterMinute);

    // The bound falls between two slot keys: 10:01:00 is before 10:01:15 and is walked, 10:02:00
    // is after it and is not.
    mine->expiracao = "10:01:15 05/10/2026";
    cancelar_por_data_mt4(*mine, "Sobreposto.");

    EXPECT_FALSE(mine->cancel);
    EXPECT_FALSE(sameSecond->cancel);
    EXPECT_EQ(sameMinute->situacao, "Cancelado: Sobreposto.");
    EXPECT_EQ(nextMinute->situacao, "Cancelado: Sobreposto.");
    EXPECT_FALSE(laterMinute->cancel);
}

TEST_F(SignalRecordOperationsTest, StopStepCancelsEveryOpenRecord)
{
    const auto settled = record(0, "09:00:00 05/10/2026");
    settled->cancel = true;
    settled->situacao = "Loss";
    file(settled->datetime, settled);
    std::vector<SignalRecordPtr> open;
    for (int i = 1; i <= 3; ++i) {
        // Gives 11:00:00, 12:00:00 and 13:00:00 on 31/12/2098, three separate slots that all come
        // before the expiry of stopRecord().
        open.push_back(record(i, "1" + std::to_string(i) + ":00:00 31/12/2098"));
        file(open.back()->datetime, open.back());
    }

    cancelar_por_data(stopRecord(), "Desligado.");
    for (const auto& r : open) {
        EXPECT_EQ(r->situacao, "Cancelado: Desligado.");
        EXPECT_TRUE(r->cancel);
    }
    EXPECT_EQ(settled->situacao, "Loss");

    schedule().clear();
    EXPECT_NO_THROW(cancelar_por_data(stopRecord(), "Desligado.")) << "empty schedule";
    EXPECT_NO_THROW(cancelar_anteriores_mt4());
}

// The bound is the clock plus one minute, and a slot equal to it is included. At 10:00:30 it is
// 10:01:30 and at 10:00:00 it is 10:01:00, so slot 10:01:00 is cancelled in both cases; at
// 09:59:59 it is 10:00:59 and the slot stays open.
TEST_F(SignalRecordOperationsTest, CancelStartedLateUsesNowPlusOneMinute)
{
    const struct
    {
        LocalDateTime now;
        bool slot1001Cancelled;
    } cases[] = {
        { make_datetime(2026, 10, 5, 10, 0, 30), true },
        { make_datetime(2026, 10, 5, 10, 0, 0), true },
        { make_datetime(2026, 10, 5, 9, 59, 59), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(format_datetime(c.now));
        schedule().clear();
        const auto past = record(0, "10:00:00 04/10/2026");
        const auto current = record(1, "10:00:00 05/10/2026");
        const auto nextMinute = record(2, "10:01:00 05/10/2026");
        const auto twoAhead = record(3, "10:02:00 05/10/2026");
        for (const auto& r : { past, current, nextMinute, twoAhead }) {
            file(r->datetime, r);
        }

        // The clock has to be replaced before the call, since the operation takes no time argument
        // and works from the current one.
        test::FakeClockScope clock(c.now);
        cancelar_anteriores();

        EXPECT_EQ(past->situacao, "Cancelado: Robo Iniciado Posteriormente.");
        EXPECT_TRUE(current->cancel);
        EXPECT_EQ(nextMinute->cancel, c.slot1001Cancelled);
        EXPECT_FALSE(twoAhead->cancel);
    }
}

TEST_F(SignalRecordOperationsTest, CancelStartedLateMt4LocatesRecordsByTheirKey)
{
    const std::string slot = "10:01:00 05/10/2026";
    const auto a = record(0, "10:01:20 05/10/2026", slot);
    const auto b = record(1, "10:01:50 05/10/2026", slot);
    file(slot, a);
    file(slot, b);

    test::FakeClockScope clock(make_datetime(2026, 10, 5, 10, 0, 30));
    // The bound is 10:01:30, yet b at 10:01:50 is cancelled too: the slot's key, 10:01:00,
    // decides, not the seconds of each record.
    cancelar_anteriores_mt4();
    EXPECT_TRUE(a->cancel);
    EXPECT_EQ(b->situacao, "Cancelado: Robo Iniciado Posteriormente.");

    // The plain operation cannot locate MT4 records through their own seconds.
    a->cancel = false;
    EXPECT_THROW(cancelar_anteriores(), SignalRecordError);
}

TEST_F(SignalRecordOperationsTest, ByDateFailuresKeepEarlierChanges)
{
    const auto first = record(0, "10:00:00 05/10/2026");
    file(first->datetime, first);
    const auto stray = record(1, "10:00:00 05/10/2026");
    file("10:01:00 05/10/2026", stray); // filed under a slot its time does not name
    EXPECT_THROW(cancelar_por_data(stopRecord(), "Desligado."), SignalRecordError);
    EXPECT_TRUE(first->cancel) << "the slot walked before the error keeps its change";
    // The record that raises the error is itself left open.
    EXPECT_FALSE(stray->cancel);

    schedule().clear();
    const auto before = record(0, "10:00:00 05/10/2026");
    file(before->datetime, before);
    // This key has no seconds and cannot be parsed. Slots are parsed as the walk reaches them, so
    // the one before it has already been cancelled when the error comes.
    file("10:01 05/10/2026", record(1, "10:01 05/10/2026"));
    EXPECT_THROW(cancelar_por_data(stopRecord(), "Desligado."), DateTimeParseError);
    EXPECT_TRUE(before->cancel);

    SignalRecord badBound = stopRecord();
    // Hour 24 is out of range. The record filed below is still cancelled from the step above, so
    // the error comes from the bound and does not depend on an open record.
    badBound.expiracao = "24:00:00 05/10/2099";
    schedule().clear();
    file(before->datetime, before);
    EXPECT_THROW(cancelar_por_data(badBound, "x"), DateTimeParseError);
}

// A record reached through a slot that is not the one at its own position
// must be the record that changes, never its neighbour.
TEST_F(SignalRecordOperationsTest, CancelByDateChangesTheWalkedRecordItself)
{
    const std::string early = "10:00:00 05/10/2026";
    const std::string late = "10:01:00 05/10/2026";
    const auto spared = record(0, early);
    const auto shared = record(1, late);
    file(early, spared);
    file(early, shared); // held at position 1 here, at position 0 in its own slot
    file(late, shared);

    SignalRecord mine;
    mine.datetime = early;
    mine.expiracao = late;
    // The early slot is walked first. Position 0 there has the caller's own time and is spared;
    // position 1 has a later time and must be cancelled. Using position 1 or its position in the
    // other slot to pick the target could hit the wrong record.
    cancelar_por_data(mine, "Sobreposto.");

    EXPECT_FALSE(spared->cancel);
    EXPECT_EQ(spared->situacao, kWaiting);
    EXPECT_EQ(shared->situacao, "Cancelado: Sobreposto.");
}

TEST_F(SignalRecordOperationsTest, OperationsFromManyThreadsKeepEveryChange)
{
    constexpr int kRecords = 200;
    std::vector<SignalRecordPtr> records;
    for (int i = 0; i < kRecords; ++i) {
        records.push_back(record(i, "10:00:00 05/10/2026"));
        file(records.back()->datetime, records.back());
    }
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([&, t] {
            // Worker t takes t, t + 4, t + 8 and so on, so each record is changed by one worker
            // only, while all of them search the same slot.
            for (int i = t; i < kRecords; i += 4) {
                // The value depends on the index, so a change that landed on a neighbour would
                // show as a wrong profit: record 7 must end with 3.5.
                atualizar_ganho(*records[i], Number(i * 0.5));
                cancelar_sinal(*records[i], true);
            }
        });
    }
    // The scheduler keeps filing while workers change records.
    workers.emplace_back([] {
        for (int i = 0; i < 100; ++i) {
            file("10:05:00 05/10/2026", record(1000 + i, "10:05:00 05/10/2026"));
        }
    });
    for (auto& worker : workers) {
        worker.join();
    }
    for (int i = 0; i < kRecords; ++i) {
        EXPECT_TRUE(records[i]->cancel);
        EXPECT_EQ(records[i]->ganho.as_double(), i * 0.5);
    }
    std::lock_guard guard(globais().lock);
    EXPECT_EQ(globais().sinais.find("10:05:00 05/10/2026")->size(), 100U);
}

} // namespace
} // namespace robo
