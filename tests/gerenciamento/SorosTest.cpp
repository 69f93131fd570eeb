/*
 * Checks the compounding ladder of Soros, where each level stakes the level below plus its whole
 * profit. The constructor, config_ini and payout_att build the ladder; win() moves the level up,
 * loss() returns it to 0 and valor_atual() reads the amount there. The level counter entrada may
 * run past the ladder, and then reading an amount throws until a loss or a new configuration
 * brings it back.
 */
#include "gerenciamento/Soros.h"
#include "gerenciamento/MoneyManagementError.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace robo {
namespace {

// There is no field for the last constructor argument: the cases pass 100, and
// ReinvestmentEntersNoAmount shows that 50 gives the same ladder.
struct LadderCase
{
    double payout;
    double primeira_entrada;
    int niveis;
    std::vector<double> ladder;
};

class SorosLadder : public ::testing::TestWithParam<LadderCase>
{
};

TEST_P(SorosLadder, CompoundsTheWholeProfitOfTheLevelBelow)
{
    const LadderCase& c = GetParam();
    const Soros built(c.payout, c.primeira_entrada, c.niveis, 100);
    EXPECT_EQ(built.valores.amounts(), c.ladder);

    // Configuring a default object must give the same ladder as constructing it with the same
    // values.
    Soros configured;
    configured.config_ini(c.payout, c.primeira_entrada, c.niveis, 100);
    EXPECT_EQ(configured.valores.amounts(), c.ladder);
}

// The rounded level feeds the next one: 2.0 × 1.87 = 3.74, then 3.74 × 1.87 = 6.9938, entered as
// 6.99. Level 0 is the entry as given, so 1.234 keeps its third decimal.
INSTANTIATE_TEST_SUITE_P(Examples, SorosLadder,
    ::testing::Values(LadderCase { 87, 2.0, 3, { 2.0, 3.74, 6.99, 13.07 } },
        LadderCase { 87, 1.0, 3, { 1.0, 1.87, 3.5, 6.54 } }, LadderCase { 80, 1.0, 3, { 1.0, 1.8, 3.24, 5.83 } },
        LadderCase { 80, 5.0, 3, { 5.0, 9.0, 16.2, 29.16 } },
        // The quotient first: 0.35 × 10 / 100 would round to 0.39.
        LadderCase { 10, 0.35, 1, { 0.35, 0.38 } },
        // Payout 0 gives a flat ladder of the rounded first entry.
        LadderCase { 0, 1.234, 2, { 1.234, 1.23, 1.23 } }, LadderCase { 80, 1.0, 0, { 1.0 } }));

TEST(Soros, DefaultObjectIsNotConfiguredAndHoldsOneSorosLevel)
{
    const Soros soros;
    EXPECT_FALSE(soros.config_init);
    EXPECT_EQ(soros.payout, 80);
    // entrada is the index of the current level, not an amount.
    EXPECT_EQ(soros.entrada, 0);
    EXPECT_EQ(soros.valores.amounts(), (std::vector<double> { 1.0, 1.8 }));
}

TEST(Soros, ReinvestmentEntersNoAmount)
{
    EXPECT_EQ(Soros(87, 2.0, 3, 50).valores.amounts(), Soros(87, 2.0, 3, 100).valores.amounts());
}

TEST(Soros, WinsClimbPastTheTopAndALossReturnsToTheFirstEntry)
{
    Soros soros(87, 2.0, 2, 100);
    EXPECT_EQ(soros.win().as_double(), 3.74);
    EXPECT_EQ(soros.win().as_double(), 6.99);

    const Number past = soros.win();
    EXPECT_TRUE(past.is_int());
    EXPECT_EQ(past.as_double(), 0);
    EXPECT_EQ(soros.entrada, 3);
    try {
        (void)soros.valor_atual();
        FAIL() << "a level past the ladder must not give an amount";
    } catch (const MoneyManagementError& error) {
        EXPECT_NE(std::string(error.what()).find("s3"), std::string::npos) << error.what();
    }

    // One loss undoes any number of wins, even from past the top, and a further loss stays at
    // level 0. Unlike win(), the answer compares directly as an amount.
    EXPECT_EQ(soros.loss(), 2.0);
    EXPECT_EQ(soros.entrada, 0);
    EXPECT_EQ(soros.loss(), 2.0);
    EXPECT_EQ(soros.entrada, 0);
}

TEST(Soros, ZeroLevelsHasNoSorosStep)
{
    Soros soros(80, 1.0, 0, 100);
    EXPECT_TRUE(soros.win().is_int());
    EXPECT_EQ(soros.entrada, 1);
}

// The run set-up logs the table at payout 87 and the callers keep their level
// counter with the object: after the last level a win is followed by a loss.
TEST(Soros, RunTableAtPayout87EndsAtTheFirstLevel)
{
    Soros soros;
    soros.config_ini(87, 1.0, 3, 100);
    std::vector<double> table;
    for (int nivel = 0; nivel <= 3; ++nivel) {
        table.push_back(soros.valor_atual());
        // The fourth win moves the level to 4, one past the table. The loop ends before
        // valor_atual() is read there, and the loss below makes it readable again.
        soros.win();
    }
    soros.loss();
    EXPECT_EQ(table, (std::vector<double> { 1.0, 1.87, 3.5, 6.54 }));
    EXPECT_TRUE(soros.config_init);
    EXPECT_EQ(soros.valor_atual(), 1.0);
}

TEST(Soros, ConfigurationRestartsAtLevelZeroAndDropsHigherLevels)
{
    Soros soros(80, 1.0, 3, 100);
    soros.win();
    soros.win();
    // The object stands at level 2, which the new ladder does not have, so the level must restart
    // along with the amounts.
    soros.config_ini(87, 2.0, 1, 100);
    EXPECT_TRUE(soros.config_init);
    EXPECT_EQ(soros.entrada, 0);
    EXPECT_EQ(soros.valores.amounts(), (std::vector<double> { 2.0, 3.74 }));
}

TEST(Soros, PayoutUpdateRebuildsTheLevelsAndKeepsTheCurrentOne)
{
    Soros soros(87, 2.0, 3, 100);
    soros.win();
    soros.payout_att(80);
    EXPECT_EQ(soros.entrada, 1);
    EXPECT_EQ(soros.valores.amounts(), (std::vector<double> { 2.0, 3.6, 6.48, 11.66 }));

    // The constructor takes payout 0 as a flat ladder, but an update without a whole part means
    // 80.
    for (const double payout : { 0.0, 0.5 }) {
        soros.payout_att(payout);
        EXPECT_EQ(soros.payout, 80) << payout;
    }
}

TEST(Soros, RefusesANegativeOrNonFinitePayout)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const double payout : { -1.0, inf, nan }) {
        EXPECT_THROW(Soros(payout, 1.0, 1, 100), MoneyManagementError) << payout;

        // A default object shows that a refused config_ini changes nothing: it stays unconfigured
        // and keeps its own two amounts.
        Soros soros;
        EXPECT_THROW(soros.config_ini(payout, 2.0, 2, 100), MoneyManagementError) << payout;
        EXPECT_FALSE(soros.config_init);
        EXPECT_THROW(soros.payout_att(payout), MoneyManagementError) << payout;
        EXPECT_EQ(soros.payout, 80);
        EXPECT_EQ(soros.valores.amounts(), (std::vector<double> { 1.0, 1.8 }));
    }
}

} // namespace
} // namespace robo
