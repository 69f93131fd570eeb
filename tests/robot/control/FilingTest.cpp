#include "robot/control/ControlFixture.h"

#include "modulos/LoadList.h"
#include "robot/control/Filing.h"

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
    EXPECT_EQ(schedule(), (std::vector<std::string>{"10:05:00 10/03/2026 0 EURUSD", "10:10:00 10/03/2026 1 USDJPY"}));

    redefinir_globais();
    const auto again = parse_standard_list("10:05;EURUSD;CALL;5\n10:05;GBPUSD;PUT;5\n10:10;USDJPY;CALL;5\n", 10);
    EXPECT_EQ(arquivar_sinais(*again, ListLayout::Standard, true, 0), 3);
    EXPECT_EQ(schedule(), (std::vector<std::string>{"10:05:00 10/03/2026 0 EURUSD", "10:05:00 10/03/2026 1 GBPUSD",
                                                    "10:10:00 10/03/2026 2 USDJPY"}));
}

TEST_F(FilingTest, Mt4RecordsShareTheSlotOfTheirMinute)
{
    const std::string content = mt4Line(10, 5, 10, "EURUSD") + mt4Line(10, 5, 40, "GBPUSD");
    for (const bool repeats : {false, true}) {
        SCOPED_TRACE(repeats);
        redefinir_globais();
        EXPECT_EQ(arquivar_sinais(parse_mt4_list(content), ListLayout::Mt4, repeats, 0), repeats ? 2 : 1);
        std::vector<std::string> expected = {"10:05:00 10/03/2026 0 EURUSD"};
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
    EXPECT_EQ(schedule(), (std::vector<std::string>{"10:08:00 10/03/2026 0 EURUSD", "10:08:00 10/03/2026 2 GBPUSD",
                                                    "10:07:00 10/03/2026 1 USDJPY"}));
    EXPECT_EQ(globais().sinais.find("10:08:00 10/03/2026")->front(), filed);
    EXPECT_EQ(filed->situacao, "Win");

    // Fixed entry and gale off: a new minute still opens, a repeat is ignored.
    next = mesclar_sinais_mt4(parse_mt4_list(appended + mt4Line(10, 8, 50, "AUDCAD") + mt4Line(10, 9, 0, "EURJPY")),
                              false, next);
    EXPECT_EQ(next, 4);
    EXPECT_EQ(schedule().back(), "10:09:00 10/03/2026 3 EURJPY");
}

} // namespace
} // namespace robo::test
