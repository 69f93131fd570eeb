/*
 * Checks the stake ladder of MartinGale, where level 0 is the first entry and each higher level is
 * sized to pay back the rounded stakes below it plus a share of the first entry's profit. The
 * constructor and payout_att build the ladder, loss() moves the level up and valor_atual() reads
 * the stake at that level. Doubles are compared exactly, so the expected tables fix the rounding
 * to cents as well as the formula.
 */
#include "gerenciamento/MartinGale.h"
#include "gerenciamento/MoneyManagementError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace robo {
namespace {

struct LadderCase
{
    double payout;
    double primeira_entrada;
    int niveis;
    int retorno_lucro;
    double valor_a_recuperar;
    std::vector<double> ladder;
};

class MartinGaleLadder : public ::testing::TestWithParam<LadderCase>
{
};

TEST_P(MartinGaleLadder, BuildsEveryLevelFromTheRoundedLevelsBelow)
{
    const LadderCase& c = GetParam();
    const MartinGale gale(c.payout, c.primeira_entrada, c.niveis, c.retorno_lucro);

    EXPECT_EQ(gale.valor_a_recuperar, c.valor_a_recuperar);
    EXPECT_EQ(gale.valores.amounts(), c.ladder);
    EXPECT_EQ(gale.valores.key(c.niveis), "mg" + std::to_string(c.niveis));
}

// A level is (sum of the stakes below + valor_a_recuperar) / payout × 100. For 5.0 at 80 with a 50
// share: 7.0 / 80 × 100 = 8.75, then 15.75 / 80 × 100 = 19.6875, entered as 19.69.
INSTANTIATE_TEST_SUITE_P(Examples, MartinGaleLadder,
    ::testing::Values(
        // 10.125 is an exact binary tie and goes to the even digit.
        LadderCase { 80, 2.0, 2, 100, 1.6, { 2.0, 4.5, 10.12 } },
        LadderCase { 80, 1.0, 3, 100, 0.8, { 1.0, 2.25, 5.06, 11.39 } },
        LadderCase { 87, 2.0, 3, 100, 1.74, { 2.0, 4.3, 9.24, 19.86 } },
        LadderCase { 87, 1.0, 3, 100, 0.87, { 1.0, 2.15, 4.62, 9.93 } },
        LadderCase { 80, 5.0, 3, 50, 2.0, { 5.0, 8.75, 19.69, 44.3 } },
        // No recovery share: each level only pays back the levels below.
        LadderCase { 80, 1.0, 2, 0, 0.0, { 1.0, 1.25, 2.81 } },
        // Dividing by the payout before scaling by 100 gives 1.75, not 1.76.
        LadderCase { 56, 0.63, 1, 100, 0.3528, { 0.63, 1.75 } }, LadderCase { 80, 1.0, 0, 100, 0.8, { 1.0 } }));

TEST(MartinGale, DefaultsGiveTheTwoLevelLadder)
{
    const MartinGale gale;
    EXPECT_EQ(gale.payout, 80);
    EXPECT_EQ(gale.niveis, 1);
    EXPECT_EQ(gale.retorno_lucro_percent, 100);
    EXPECT_EQ(gale.losses, 0);
    EXPECT_EQ(gale.valores.amounts(), (std::vector<double> { 1.0, 2.25 }));
}

TEST(MartinGale, LossWalksUpTheLadderThenAnswersTheIntegerZero)
{
    MartinGale gale(80, 2.0, 2, 100);
    EXPECT_EQ(gale.valor_atual(), 2.0);

    const Number first = gale.loss();
    EXPECT_FALSE(first.is_int());
    EXPECT_EQ(first.as_double(), 4.5);
    EXPECT_EQ(gale.valor_atual(), 4.5);
    EXPECT_EQ(gale.loss().as_double(), 10.12);

    // Past the last level the answer is an integer zero, which is_int() tells apart from a stake.
    // The counter still rises, so two levels and two further calls make 4 losses.
    const Number past = gale.loss();
    EXPECT_TRUE(past.is_int());
    EXPECT_EQ(past.str(), "0");
    EXPECT_EQ(gale.loss().str(), "0");
    EXPECT_EQ(gale.losses, 4);
}

TEST(MartinGale, ZeroLevelsEndsTheSignalAtTheFirstLossWithoutAStake)
{
    MartinGale gale(87, 1.0, 0, 100);
    const Number past = gale.loss();
    EXPECT_TRUE(past.is_int());
    EXPECT_EQ(past.as_double(), 0);
    EXPECT_EQ(gale.losses, 1);
    // EXPECT_THROW would not give access to the message, which must name the missing level.
    try {
        (void)gale.valor_atual();
        FAIL() << "a level past the ladder must not give an amount";
    } catch (const MoneyManagementError& error) {
        EXPECT_NE(std::string(error.what()).find("mg1"), std::string::npos) << error.what();
    }
}

TEST(MartinGale, PayoutUpdateRebuildsTheLadderAndKeepsTheLevel)
{
    MartinGale gale(80, 1.0, 2, 100);
    gale.loss();
    gale.loss();

    gale.payout_att(87);
    EXPECT_EQ(gale.losses, 2);
    EXPECT_EQ(gale.valor_a_recuperar, 0.87);
    EXPECT_EQ(gale.valores.amounts(), (std::vector<double> { 1.0, 2.15, 4.62 }));
    EXPECT_EQ(gale.valor_atual(), 4.62);
}

TEST(MartinGale, PayoutUpdateWithNoWholePartMeans80)
{
    // All three values truncate to 0, so -0.5 is replaced by 80 as well and not refused for its
    // sign.
    for (const double payout : { 0.0, 0.5, -0.5 }) {
        MartinGale gale(87, 1.0, 1, 100);
        gale.payout_att(payout);
        EXPECT_EQ(gale.payout, 80) << payout;
        EXPECT_EQ(gale.valores.amounts(), (std::vector<double> { 1.0, 2.25 })) << payout;
    }
}

// A payout the stake is divided by must be a finite number above 0: anything
// else would size the recovery entry as infinite, NaN or negative.
TEST(MartinGale, RefusesAPayoutThatCannotSizeAStake)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const double payout : { 0.0, -80.0, inf, nan }) {
        EXPECT_THROW(MartinGale(payout, 1.0, 1, 100), MoneyManagementError) << payout;
        // With no levels nothing is divided by the payout, yet the constructor still refuses it.
        EXPECT_THROW(MartinGale(payout, 1.0, 0, 100), MoneyManagementError) << payout;
    }
    // 0.0 is left out because payout_att reads it as 80. A refused update must leave the old
    // payout and ladder in place.
    for (const double payout : { -80.0, -inf, inf, nan }) {
        MartinGale gale(80, 1.0, 1, 100);
        EXPECT_THROW(gale.payout_att(payout), MoneyManagementError) << payout;
        EXPECT_EQ(gale.payout, 80);
        EXPECT_EQ(gale.valores.amounts(), (std::vector<double> { 1.0, 2.25 }));
    }
}

} // namespace
} // namespace robo
