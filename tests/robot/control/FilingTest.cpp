#include "robot/control/ControlFixture.h"

#include "modulos/LoadList.h"
#include "robot/control/Filing.h"

#include <random>
#include <tuple>

namespace robo::test {
namespace {

class FilingTest : public ControlFixture
{
protected:
    // "<slot key> <number> <par>" per filed record, in schedule order.
    static std::vector<std::string> schedule()
    {
        std::vector<std::string> out;
        const std::lock_guard guard(globais().lock);
        for (const auto& [key, records] : globais().sinais) {
            for (const auto& r : records) {
                out.push_back(key + " " + std::to_string(r->number.value_or(-1)) + " " + r->par);
            }
        }
        return out;
    }

    static std::string mt4Line(int hour, int minute, int second, const char* par)
    {
        const auto epoch = static_cast<long long>(epoch_from_local(make_datetime(2026, 3, 10, hour, minute, second)));
        return std::to_string(epoch) + "," + par + ",call,5\n";
    }
};

TEST_F(FilingTest, StandardRepeatsOfAMinuteAreFiledOnlyUnderGale)
{
    const auto parsed = parse_standard_list("10:05;EURUSD;CALL;5\n10:05;GBPUSD;PUT;5\n10:10;USDJPY;CALL;5\n", 10);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(arquivar_sinais(*parsed, ListLayout::Standard, false, 0), 2);
    EXPECT_EQ(
        schedule(), (std::vector<std::string> { "10:05:00 10/03/2026 0 EURUSD", "10:10:00 10/03/2026 1 USDJPY" }));

    redefinir_globais();
    const auto again = parse_standard_list("10:05;EURUSD;CALL;5\n10:05;GBPUSD;PUT;5\n10:10;USDJPY;CALL;5\n", 10);
    EXPECT_EQ(arquivar_sinais(*again, ListLayout::Standard, true, 0), 3);
    EXPECT_EQ(schedule(),
        (std::vector<std::string> {
            "10:05:00 10/03/2026 0 EURUSD", "10:05:00 10/03/2026 1 GBPUSD", "10:10:00 10/03/2026 2 USDJPY" }));
}

TEST_F(FilingTest, Mt4RecordsShareTheSlotOfTheirMinute)
{
    const std::string content = mt4Line(10, 5, 10, "EURUSD") + mt4Line(10, 5, 40, "GBPUSD");
    for (const bool repeats : { false, true }) {
        SCOPED_TRACE(repeats);
        redefinir_globais();
        EXPECT_EQ(arquivar_sinais(parse_mt4_list(content), ListLayout::Mt4, repeats, 0), repeats ? 2 : 1);
        std::vector<std::string> expected = { "10:05:00 10/03/2026 0 EURUSD" };
        if (repeats) {
            expected.push_back("10:05:00 10/03/2026 1 GBPUSD");
        }
        EXPECT_EQ(schedule(), expected);
    }
}

TEST_F(FilingTest, Mt4MergeAddsOnlyWhatIsNewAndNeverReplacesFiledRecords)
{
    const std::string first = mt4Line(10, 8, 0, "EURUSD");
    int next = arquivar_sinais(parse_mt4_list(first), ListLayout::Mt4, true, 0);
    const SignalRecordPtr filed = globais().sinais.find("10:08:00 10/03/2026")->front();
    filed->situacao = "Win";

    // The same file again: nothing new.
    next = mesclar_sinais_mt4(parse_mt4_list(first), true, next);
    EXPECT_EQ(next, 1);
    // An appended line for the same minute and one for a new minute.
    const std::string appended = first + mt4Line(10, 8, 40, "GBPUSD") + mt4Line(10, 7, 30, "USDJPY");
    next = mesclar_sinais_mt4(parse_mt4_list(appended), true, next);
    EXPECT_EQ(next, 3);
    // The reader sorts by time, so the 10:07 line is numbered first.
    EXPECT_EQ(schedule(),
        (std::vector<std::string> {
            "10:08:00 10/03/2026 0 EURUSD", "10:08:00 10/03/2026 2 GBPUSD", "10:07:00 10/03/2026 1 USDJPY" }));
    EXPECT_EQ(globais().sinais.find("10:08:00 10/03/2026")->front(), filed);
    EXPECT_EQ(filed->situacao, "Win");

    // Fixed entry and gale off: a new minute still opens, a repeat is ignored.
    next = mesclar_sinais_mt4(
        parse_mt4_list(appended + mt4Line(10, 8, 50, "AUDCAD") + mt4Line(10, 9, 0, "EURJPY")), false, next);
    EXPECT_EQ(next, 4);
    EXPECT_EQ(schedule().back(), "10:09:00 10/03/2026 3 EURJPY");
}

// The filing rules with plain scans over the slots and their records: what a
// long list must give, slot for slot and record for record, however the
// schedule looks things up.
class ReferenceFiling
{
public:
    using Filed = std::tuple<std::string, const SignalRecord*, int>;

    // `merge` adds the merge's rule for a known minute: no record of the slot
    // may have the same `datetime`.
    void file(const std::vector<SignalRecordPtr>& parsed, bool repeats, bool merge)
    {
        for (const SignalRecordPtr& record : parsed) {
            if (!record->datetime_key) {
                continue;
            }
            const std::string& key = *record->datetime_key;
            auto slot = std::find_if(m_slots.begin(), m_slots.end(), [&](const auto& s) { return s.first == key; });
            if (slot == m_slots.end()) {
                m_slots.push_back({ key, { { record.get(), m_next++ } } });
                continue;
            }
            const bool sameTime = std::any_of(slot->second.begin(), slot->second.end(),
                [&](const auto& f) { return f.first->datetime == record->datetime; });
            if (repeats && !(merge && sameTime)) {
                slot->second.emplace_back(record.get(), m_next++);
            }
        }
    }

    int next() const { return m_next; }

    std::vector<Filed> filed() const
    {
        std::vector<Filed> out;
        for (const auto& [key, records] : m_slots) {
            for (const auto& [record, number] : records) {
                out.emplace_back(key, record, number);
            }
        }
        return out;
    }

private:
    std::vector<std::pair<std::string, std::vector<std::pair<const SignalRecord*, int>>>> m_slots;
    int m_next = 0;
};

std::vector<ReferenceFiling::Filed> filedInSchedule()
{
    std::vector<ReferenceFiling::Filed> out;
    const std::lock_guard guard(globais().lock);
    for (const auto& [key, records] : globais().sinais) {
        for (const auto& r : records) {
            out.emplace_back(key, r.get(), r->number.value_or(-1));
        }
    }
    return out;
}

// Long lists with busy minutes (far more records than a short scan looks at)
// and repeated signal times, filed at the start and then merged after every
// append, as the run's loop does: the schedule must hold exactly what the
// rules give with plain scans.
TEST_F(FilingTest, LongMt4ListsAreFiledAndMergedExactlyAsTheRulesSay)
{
    struct Shape
    {
        const char* name;
        int lines;
        int minutes; // the list's lines fall in this many minutes
        int seconds; // ... at this many distinct seconds of each minute
    };
    const Shape shapes[] = {
        { "a line a minute", 3000, 3000, 1 },
        { "busy minutes", 3000, 20, 60 },
        { "a few times repeated", 3000, 12, 3 },
    };
    const char* pares[] = { "EURUSD", "GBPUSD", "USDJPY", "AUDCAD" };
    const auto start = static_cast<long long>(epoch_from_local(make_datetime(2026, 3, 10, 0, 0, 0)));
    for (const Shape& shape : shapes) {
        for (const bool repeats : { true, false }) {
            SCOPED_TRACE(std::string(shape.name) + (repeats ? ", repeats" : ", no repeats"));
            std::mt19937 random(20260310);
            std::uniform_int_distribution<int> minute(0, shape.minutes - 1);
            std::uniform_int_distribution<int> second(0, shape.seconds - 1);
            std::uniform_int_distribution<int> par(0, 3);
            std::string content;
            std::vector<std::size_t> appends;
            for (int i = 0; i < shape.lines; ++i) {
                const int m = minute(random);
                const long long epoch = start + 60LL * m + second(random) * (60 / shape.seconds);
                content += std::to_string(epoch) + "," + pares[par(random)] + ",call,5\n";
                if (i == shape.lines / 2 || i == shape.lines * 3 / 4 || i == shape.lines - 1) {
                    appends.push_back(content.size());
                }
            }

            redefinir_globais();
            ReferenceFiling reference;
            const auto first = parse_mt4_list(std::string_view(content).substr(0, appends.front()));
            reference.file(first, repeats, false);
            int next = arquivar_sinais(first, ListLayout::Mt4, repeats, 0);
            for (const std::size_t end : appends) {
                const auto reread = parse_mt4_list(std::string_view(content).substr(0, end));
                reference.file(reread, repeats, true);
                next = mesclar_sinais_mt4(reread, repeats, next);
                ASSERT_EQ(next, reference.next());
                ASSERT_EQ(filedInSchedule(), reference.filed());
            }
        }
    }
}

} // namespace
} // namespace robo::test
