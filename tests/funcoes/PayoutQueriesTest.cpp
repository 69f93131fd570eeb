/*
 * Checks the payout and open-flag queries in two forms, one asking the mocked facade and one
 * reading maps stored in globais(). Each fixture test runs in its own temporary directory under a
 * fake clock, so waits cost no real time and the error files start out absent. A test feeds both
 * sources, calls the query and compares the result with the text appended to erros.txt or
 * error_init.txt. The stored maps and StrikeListShares::instance() outlive a single test, so tests
 * must leave them clean.
 */
#include "funcoes/StrikeListShares.h"
#include "funcoes/buscar_payout.h"

#include "brokercon/MockTradingFacade.h"
#include "globais/Globais.h"
#include "support/FakeClock.h"
#include "support/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <thread>

namespace robo::test {
namespace {

using ::testing::_;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::Throw;

class PayoutQueriesTest : public ::testing::Test
{
protected:
    // Declared before cwd because members are built in order and cwd needs the path; in reverse,
    // the working directory scope ends before the directory object does.
    TempDir dir;
    WorkingDirScope cwd { dir.path() };
    FakeClockScope clock { make_datetime(2020, 10, 5, 14, 5, 3) };
    // NiceMock keeps calls without an expectation quiet, so a test sets up just the calls it is
    // about.
    NiceMock<MockTradingFacade> facade;

    // The maps in globais() live beyond the fixture, so a test that filled them would otherwise
    // feed the next one. The payout cache goes back to three types without assets, the other two
    // to empty maps.
    void TearDown() override
    {
        globais().payout.store(PayoutCache { { "digital", {} }, { "turbo", {} }, { "binary", {} } });
        globais().payout_t_and_b.store({});
        globais().abertos.store({});
    }

    // An absent file reads as no text, so comparing with "" also covers the case where nothing was
    // ever written.
    std::string errorFile(const char* name) const
    {
        const auto file = dir / name;
        return std::filesystem::exists(file) ? TempDir::read(file) : "";
    }

    // The total grows over the whole test; a caller timing one query takes the difference around
    // it.
    std::chrono::nanoseconds slept() { return clock.clock().slept(); }
};

TEST(PercentFromFraction, TruncatesTheBinaryProduct)
{
    // The product is cut, not rounded: 0.57 * 100 is 56.99999999999999 in double and gives 56, and
    // 0.855 gives 85. Switching to rounding would alter these rows.
    const struct
    {
        double fraction;
        int percent;
    } cases[] = { { 0.87, 87 }, { 0.57, 56 }, { 0.58, 57 }, { 0.29, 28 }, { 0.0, 0 }, { 1.0, 100 }, { 0.855, 85 } };
    for (const auto& c : cases) {
        EXPECT_EQ(percent_from_fraction(c.fraction), c.percent) << c.fraction;
    }
    // Neither value has an integer counterpart, and converting one to int is undefined behaviour,
    // so an exception must come first.
    EXPECT_THROW(percent_from_fraction(std::nan("")), std::domain_error);
    EXPECT_THROW(percent_from_fraction(INFINITY), std::domain_error);
}

// Each row runs through the live query and through the cached one.
TEST_F(PayoutQueriesTest, TurboOrBinaryIsChosenByDurationWithFifteenAsLong)
{
    // Duration 14 still takes turbo (87) and 15 takes binary (85). A chosen type at 0.0 yields to
    // the other, so duration 60 with binary 0.0 gives 87. A missing type differs from a zero one:
    // it gives 0 and an error line.
    const struct
    {
        ProfitMap profits;
        int duracao;
        int expected;
        std::string errorLine; // written by each of the two queries
    } cases[] = {
        { { { "EURUSD", { { "turbo", 0.87 }, { "binary", 0.85 } } } }, 5, 87, "" },
        { { { "EURUSD", { { "turbo", 0.87 }, { "binary", 0.85 } } } }, 14, 87, "" },
        { { { "EURUSD", { { "turbo", 0.87 }, { "binary", 0.85 } } } }, 15, 85, "" },
        { { { "EURUSD", { { "turbo", 0.87 }, { "binary", 0.85 } } } }, 60, 85, "" },
        { { { "EURUSD", { { "turbo", 0.87 }, { "binary", 0.0 } } } }, 60, 87, "" },
        { { { "EURUSD", { { "turbo", 0.0 }, { "binary", 0.80 } } } }, 1, 80, "" },
        { { { "EURUSD", { { "turbo", 0.57 }, { "binary", 0.80 } } } }, 1, 56, "" },
        { { { "GBPUSD", { { "turbo", 0.87 }, { "binary", 0.85 } } } }, 1, 0, "'EURUSD'COD: 8569\n" }, // asset absent
        { { { "EURUSD", { { "turbo", 0.87 } } } }, 1, 0, "'binary'COD: 8569\n" }, // the turbo value is not used
    };
    // The cache holds a fraction and the live quote is already a percentage, so 0.9 and 90.4 both
    // end as 90 and one expected pair serves both queries.
    globais().payout.store(PayoutCache { { "digital", { { "EURUSD", 0.9 } } } });
    ON_CALL(facade, get_digital_current_profit("EURUSD", _)).WillByDefault(Return(90.4));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.duracao);
        EXPECT_CALL(facade, get_all_profit()).WillOnce(Return(c.profits));
        globais().payout_t_and_b.store(c.profits);

        EXPECT_EQ(busca_payout(facade, "EURUSD", c.duracao), (PayoutPair { 90, c.expected }));
        EXPECT_EQ(busca_payout_mt4("EURUSD", c.duracao), (PayoutPair { 90, c.expected }));
        // Both queries have run by now, hence the line twice; removing the file afterwards lets
        // the next row start from nothing.
        EXPECT_EQ(errorFile("erros.txt"), c.errorLine + c.errorLine);
        std::filesystem::remove(dir / "erros.txt");
    }
}

TEST_F(PayoutQueriesTest, DigitalQuoteIsAwaitedSixSecondsAtMost)
{
    // A missing quote and a quote of 0.0 both cost one second and another read, so nullopt, 0.0,
    // 87.9 gives 87 after two seconds. Six misses take six seconds, which means the last miss is
    // waited out too. A quote on the first read costs no wait.
    const struct
    {
        std::vector<std::optional<double>> quotes;
        int expected;
        std::chrono::seconds waited;
    } cases[] = {
        { { std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt }, 0,
            std::chrono::seconds(6) },
        { { std::nullopt, 0.0, 87.9 }, 87, std::chrono::seconds(2) },
        { { 87.36 }, 87, std::chrono::seconds(0) },
    };
    ON_CALL(facade, get_all_profit())
        .WillByDefault(Return(ProfitMap { { "EURUSD", { { "turbo", 0.8 }, { "binary", 0.8 } } } }));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        ::testing::InSequence order;
        EXPECT_CALL(facade, subscribe_strike_list("EURUSD", 5));
        // Each expectation is good for one call, so a read too many fails the test, and the
        // sequence keeps every read between subscribing and unsubscribing.
        for (const auto& quote : c.quotes) {
            EXPECT_CALL(facade, get_digital_current_profit("EURUSD", 5)).WillOnce(Return(quote));
        }
        EXPECT_CALL(facade, unsubscribe_strike_list("EURUSD", 5));
        const auto before = slept();

        EXPECT_EQ(busca_payout(facade, "EURUSD", 5).digital, c.expected);
        EXPECT_EQ(slept() - before, c.waited);
        ::testing::Mock::VerifyAndClearExpectations(&facade);
    }
    EXPECT_EQ(errorFile("erros.txt"), ""); // no quote is no error
}

TEST_F(PayoutQueriesTest, DigitalFailuresWriteTheirCodeAndKeepWhatWasRead)
{
    ON_CALL(facade, get_all_profit())
        .WillByDefault(Return(ProfitMap { { "EURUSD", { { "turbo", 0.8 }, { "binary", 0.8 } } } }));
    // gmock tries the newest matching expectation first, so these broad ones catch just the calls
    // that the specific ones below do not.
    EXPECT_CALL(facade, subscribe_strike_list(_, _)).Times(::testing::AnyNumber());
    EXPECT_CALL(facade, unsubscribe_strike_list(_, _)).Times(::testing::AnyNumber());

    // When subscribing fails there is nothing to read or give back, so neither later call may
    // happen. The turbo and binary half still runs and writes its own line.
    EXPECT_CALL(facade, subscribe_strike_list("XYZ", 1)).WillOnce(Throw(FacadeError("'XYZ'")));
    EXPECT_CALL(facade, get_digital_current_profit("XYZ", _)).Times(0);
    EXPECT_CALL(facade, unsubscribe_strike_list("XYZ", _)).Times(0);
    EXPECT_EQ(busca_payout(facade, "XYZ", 1), (PayoutPair { 0, 0 }));

    // The quote is read before unsubscribing throws, so 87 is kept although the failure is logged.
    EXPECT_CALL(facade, get_digital_current_profit("EURUSD", 1)).WillOnce(Return(87.9));
    EXPECT_CALL(facade, unsubscribe_strike_list("EURUSD", 1)).WillOnce(Throw(FacadeError("no quote entry")));
    EXPECT_EQ(busca_payout(facade, "EURUSD", 1), (PayoutPair { 87, 80 }));

    // NaN is not treated as a missing quote: the single permitted read shows that the query stops
    // there with 0 instead of waiting.
    EXPECT_CALL(facade, get_digital_current_profit("GBPUSD", 1)).WillOnce(Return(std::nan("")));
    EXPECT_EQ(busca_payout(facade, "GBPUSD", 1).digital, 0);

    EXPECT_EQ(errorFile("erros.txt"),
        "'XYZ'COD: 8568\n'XYZ'COD: 8569\n"
        "no quote entryCOD: 8568\n"
        "invalid payout value: nanCOD: 8568\n'GBPUSD'COD: 8569\n");
}

TEST_F(PayoutQueriesTest, ConcurrentQueriesOnOneAssetShareTheSubscription)
{
    ON_CALL(facade, get_all_profit()).WillByDefault(Return(ProfitMap {}));
    EXPECT_CALL(facade, subscribe_strike_list("EURUSD", 1)).Times(1);
    EXPECT_CALL(facade, unsubscribe_strike_list("EURUSD", 1)).Times(1);
    PayoutPair second;
    int reads = 0;
    // Joining inside the read makes the overlap certain: the second query runs from start to end
    // while the first holds its subscription. Reads go first, second, first again, so the counter
    // needs no lock. If the first query held a lock across this read that the second needs, the
    // join would hang.
    EXPECT_CALL(facade, get_digital_current_profit("EURUSD", 1)).WillRepeatedly([&]() -> std::optional<double> {
        if (++reads == 1) {
            // A second worker asks while the first still waits for its quote.
            std::thread([&] { second = busca_payout(facade, "EURUSD", 1); }).join();
            return std::nullopt;
        }
        return 88.0;
    });

    const PayoutPair first = busca_payout(facade, "EURUSD", 1);

    EXPECT_EQ(first.digital, 88);
    EXPECT_EQ(second.digital, 88);
    // The shares object is a singleton, so a holder left behind here would spoil later tests on
    // the same facade and asset.
    EXPECT_EQ(StrikeListShares::instance().holders(facade, "EURUSD"), 0);
}

TEST_F(PayoutQueriesTest, SharesUnsubscribeEveryPeriodOnceTheLastHolderLeaves)
{
    // Handles a and c both ask for period 1, yet one subscription serves them. Holders are counted
    // per asset across periods, hence 3.
    EXPECT_CALL(facade, subscribe_strike_list("EURUSD", 1)).Times(1);
    EXPECT_CALL(facade, subscribe_strike_list("EURUSD", 5)).Times(1);
    auto& shares = StrikeListShares::instance();
    auto a = shares.acquire(facade, "EURUSD", 1);
    auto b = shares.acquire(facade, "EURUSD", 5);
    auto c = shares.acquire(facade, "EURUSD", 1);
    EXPECT_EQ(shares.holders(facade, "EURUSD"), 3);

    // b is the sole holder of period 5, but its release must not unsubscribe while c still holds
    // the asset.
    EXPECT_CALL(facade, unsubscribe_strike_list(_, _)).Times(0);
    a.release();
    b.release();
    ::testing::Mock::VerifyAndClearExpectations(&facade);

    // c was acquired for period 1, yet as the last holder it ends both periods.
    EXPECT_CALL(facade, unsubscribe_strike_list("EURUSD", 1)).Times(1);
    EXPECT_CALL(facade, unsubscribe_strike_list("EURUSD", 5)).Times(1);
    c.release();
    EXPECT_EQ(shares.holders(facade, "EURUSD"), 0);
}

TEST_F(PayoutQueriesTest, CachedDigitalPayoutIgnoresTheDuration)
{
    globais().payout.store(PayoutCache { { "digital", { { "EURUSD", 0.87 } } }, { "turbo", {} }, { "binary", {} } });
    globais().payout_t_and_b.store(ProfitMap { { "EURUSD", { { "turbo", 0.8 }, { "binary", 0.75 } } } });
    for (const int duracao : { 1, 5, 15, 60 }) {
        EXPECT_EQ(busca_payout_mt4("EURUSD", duracao).digital, 87) << duracao;
    }
    // An asset missing from the caches gives 0 in each half, and each half writes its own line.
    EXPECT_EQ(busca_payout_mt4("GBPUSD", 1), (PayoutPair { 0, 0 }));
    EXPECT_EQ(errorFile("erros.txt"), "'GBPUSD'COD: 8568\n'GBPUSD'COD: 8569\n");
}

TEST_F(PayoutQueriesTest, OpenFlagsAreDecidedPerTypeByTheExactAssetName)
{
    // The "cfd" entry must have no effect. A type that lacks the asset counts as closed, so GBPUSD
    // is open for digital alone, and "eurusd" matches nothing because names are compared with
    // case.
    const OpenTimeMap openTimes {
        { "digital", { { "EURUSD", { { "open", false } } }, { "GBPUSD", { { "open", true } } } } },
        { "turbo", { { "EURUSD", { { "open", true } } } } },
        { "binary", { { "EURUSD", { { "open", false } } } } },
        { "cfd", { { "EURUSD", { { "open", true } } } } },
    };
    const struct
    {
        const char* ativo;
        OpenFlags expected;
    } cases[] = {
        { "EURUSD", { false, true, false } },
        { "GBPUSD", { true, false, false } },
        { "eurusd", { false, false, false } },
        { "USDJPY", { false, false, false } },
    };
    ON_CALL(facade, get_all_open_time()).WillByDefault(Return(openTimes));
    globais().abertos.store(openTimes);
    for (const auto& c : cases) {
        EXPECT_EQ(ativo_aberto(facade, c.ativo), c.expected) << c.ativo;
        EXPECT_EQ(ativo_aberto_mt4(c.ativo), c.expected) << c.ativo;
    }
    // An unknown asset is an ordinary closed answer, not an error.
    EXPECT_EQ(errorFile("error_init.txt"), "");
}

TEST_F(PayoutQueriesTest, FailedOpenChecksAreEmptyAndTheirTextsStandOneALine)
{
    EXPECT_CALL(facade, get_all_open_time()).WillOnce(Throw(FacadeError("no asset data")));

    // nullopt means the check failed, which callers can tell from three false flags. The empty
    // cache fails at its first lookup, so 'digital' is the text logged.
    EXPECT_EQ(ativo_aberto(facade, "EURUSD"), std::nullopt);
    EXPECT_EQ(ativo_aberto_mt4("EURUSD"), std::nullopt); // cache not refreshed yet
    EXPECT_EQ(errorFile("error_init.txt"), "no asset data\n'digital'\n");
}

TEST_F(PayoutQueriesTest, AnErrorFileThatCannotBeWrittenReachesTheCaller)
{
    // A directory under the file's name makes opening it for writing fail. The empty cache forces
    // an error entry, and that failed write must throw instead of passing as nullopt.
    std::filesystem::create_directory(dir / "error_init.txt");
    EXPECT_THROW(ativo_aberto_mt4("EURUSD"), std::runtime_error);
}

TEST(OpenFlagsText, ListsTheThreeTypesInOrder)
{
    // Comparing the dumped text also fixes the key order, which a JSON object sorted by name would
    // break by putting binary first.
    EXPECT_EQ(OpenFlags({ true, false, true }).to_json().dump(), R"({"digital":true,"turbo":false,"binary":true})");
}

} // namespace
} // namespace robo::test
