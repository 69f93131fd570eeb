/*
 * Checks sorosgalev3, which answers a loss with an entry of half the total lost and a win there
 * with a soros step; a second win in a row returns to the first entry. config_ini sets the first
 * amount and execute books each result and sets the next one, so no separate calculation call is
 * needed. payout_att changes only the expected profit of the current entry, which the soros step
 * then adds. Losing more often than there are levels also restarts the sequence.
 */
#include "gerenciamento/sorosgalev3.h"
#include "gerenciamento/MoneyManagementError.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace robo {
namespace {

// One signal's entry: whether it wins (a profit at the payout) or loses all
// of it, then the next amount and status text the model must show.
struct Step
{
    bool win;
    double next;
    std::string situacao;
};

// The amount is read before execute because that call replaces it with the next one. The answer
// and the stored amount must agree after each step.
void play(sorosgalev3& model, const std::vector<Step>& steps)
{
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        SCOPED_TRACE("entry " + std::to_string(i + 1));
        const double amount = model.valor_entrada;
        const std::optional<double> next = model.execute(step.win ? amount * 0.87 : -amount);
        EXPECT_EQ(next, step.next);
        EXPECT_EQ(model.valor_entrada, step.next);
        EXPECT_EQ(model.situacao, step.situacao);
    }
}

TEST(Sorosgalev3, FreshObjectHoldsTheDefaultFirstEntry)
{
    // An entry of 2.0 at the default payout of 80 gives the expected profit of 1.6.
    const sorosgalev3 model;
    EXPECT_FALSE(model.config_init);
    EXPECT_EQ(model.banca, 200.0);
    EXPECT_EQ(model.nivel, 1);
    EXPECT_EQ(model.valor_entrada, 2.0);
    EXPECT_EQ(model.valor_de_lucro, 1.6);
    EXPECT_EQ(model.situacao, "1° Entrada");
}

// The run's entry table: the first entry lost, then per level its amount won
// and the soros step lost, so every level is visited once.
TEST(Sorosgalev3, EntryTableAtPayout87)
{
    sorosgalev3 model;
    model.config_ini(200.0, 0.5, 8, 87);
    EXPECT_TRUE(model.config_init);
    // The first entry is already set by config_ini, so it can be read before any result. With two
    // entries for each of the 8 levels the table has 17 amounts.
    std::vector<double> table { model.valor_entrada };
    model.execute(-model.valor_entrada);
    for (int nivel = 1; nivel <= 8; ++nivel) {
        table.push_back(model.valor_entrada);
        model.execute(0.87 * model.valor_entrada);
        table.push_back(model.valor_entrada);
        // Losing the soros step moves on to the next level. The ninth loss in total passes level
        // 8, which is why the model stands at the first entry after the loop.
        model.execute(-model.valor_entrada);
    }
    // Level 2 is 0.97: -1.0 - 0.93 lies just below -1.93. The level-1 profit
    // is round(0.435) = 0.43, so its soros step is 0.93.
    EXPECT_EQ(table,
        (std::vector<double> {
            1.0, 0.5, 0.93, 0.97, 1.81, 1.87, 3.5, 3.62, 6.77, 7.0, 13.09, 13.55, 25.34, 26.22, 49.03, 50.73, 94.87 }));
    EXPECT_EQ(model.valor_entrada, 1.0);
    EXPECT_EQ(model.situacao, "1° Entrada");
    EXPECT_EQ(model.perca, 0);
}

TEST(Sorosgalev3, TwoLevelRunAtPayout87)
{
    sorosgalev3 model;
    model.config_ini(200.0, 0.5, 2, 87);
    // Two losses in a row lose 1.0 + 0.5, and half of that is 0.75. Its expected profit 0.6525 is
    // rounded to 0.65, so the soros step is 1.4.
    play(model,
        {
            { false, 0.5, "Entrada: 1" }, { true, 0.93, "SG: 1" }, { true, 1.0, "1° Entrada" }, // second win in a row
            { false, 0.5, "Entrada: 1" }, { false, 0.75, "Entrada: 2" }, { true, 1.4, "SG: 2" },
            { false, 1.0, "1° Entrada" }, // third loss passes the last level
        });
    EXPECT_EQ(model.perca, 0);
    EXPECT_EQ(model.losses, 0);
}

TEST(Sorosgalev3, SorosStepAddsTheProfitOfTheLastPayoutUpdate)
{
    sorosgalev3 model;
    model.config_ini(1000.0, 1.0, 3, 80);
    ASSERT_EQ(model.valor_entrada, 10.0);

    // Half of the 10.0 lost is 5.0, whose expected profit at payout 80 is 4.0.
    model.execute(-10.0);
    EXPECT_EQ(model.valor_de_lucro, 4.0);
    model.payout_att(90);
    EXPECT_EQ(model.valor_entrada, 5.0);
    EXPECT_EQ(model.valor_de_lucro, 4.5);
    // The reported profit does not enter the step; the expected one does.
    EXPECT_EQ(model.execute(1.23), 9.5);
    EXPECT_EQ(model.situacao, "SG: 1");

    // The win before this is not taken off the total: 10.0 + 9.5 = 19.5, and half of it is 9.75.
    EXPECT_EQ(model.execute(-9.5), 9.75);
    // -29.25 / 2 is an exact tie and goes to the even digit.
    EXPECT_EQ(model.execute(-9.75), 14.62);
    EXPECT_EQ(model.situacao, "Entrada: 3");
    // 14.62 at payout 90 expects 13.158, rounded to 13.16, so the step is 27.78 whatever profit is
    // reported.
    EXPECT_EQ(model.execute(5.0), 27.78);
    EXPECT_EQ(model.execute(-27.78), 10.0);
    EXPECT_EQ(model.situacao, "1° Entrada");
    EXPECT_EQ(model.valor_de_lucro, 9.0);
}

TEST(Sorosgalev3, WinAndLossAnswerTheFlagAndTheNextAmount)
{
    sorosgalev3 model;
    model.config_ini(200.0, 0.5, 1, 87);
    // Winning the first entry starts no soros step: the flag is false, the amount stays and the
    // win is not counted.
    const PassoSorosgale first_win = model.win();
    EXPECT_FALSE(first_win.flag);
    EXPECT_EQ(first_win.valor_entrada, 1.0);
    EXPECT_EQ(model.wins, 0);

    // perca holds the total lost as a negative number. It is set by hand here because loss() is
    // called directly, and the next amount is half of it.
    model.perca = -1.0;
    const PassoSorosgale first_loss = model.loss();
    EXPECT_TRUE(first_loss.flag);
    EXPECT_EQ(first_loss.valor_entrada, 0.5);

    const PassoSorosgale soros_step = model.win();
    EXPECT_TRUE(soros_step.flag);
    EXPECT_EQ(soros_step.valor_entrada, 0.93);
    EXPECT_EQ(model.wins, 1);

    // The flag is also true for the win that ends the sequence and returns to the first amount.
    const PassoSorosgale second_win = model.win();
    EXPECT_TRUE(second_win.flag);
    EXPECT_EQ(second_win.valor_entrada, 1.0);
}

TEST(Sorosgalev3, NoLevelsMeansEveryEntryIsTheFirst)
{
    sorosgalev3 model;
    // With 0 levels the first loss already passes the last level, so no recovery entry is made.
    model.config_ini(200.0, 0.5, 0, 87);
    play(model,
        {
            { false, 1.0, "1° Entrada" },
            { true, 1.0, "1° Entrada" },
            { false, 1.0, "1° Entrada" },
        });
}

TEST(Sorosgalev3, ZeroResultIsIgnored)
{
    sorosgalev3 model;
    model.config_ini(200.0, 0.5, 2, 87);
    model.execute(-1.0);
    // The empty answer tells an ignored result from a next amount, and the level, status text and
    // total lost stay as they were.
    EXPECT_EQ(model.execute(0), std::nullopt);
    EXPECT_EQ(model.valor_entrada, 0.5);
    EXPECT_EQ(model.situacao, "Entrada: 1");
    EXPECT_EQ(model.losses, 1);
    EXPECT_EQ(model.perca, -1.0);
}

TEST(Sorosgalev3, ZeroPayoutIsKeptAndTheSorosStepAddsNothing)
{
    sorosgalev3 model;
    model.config_ini(200.0, 0.5, 2, 87);
    model.execute(-1.0);
    // Unlike sorosgale, this model does not replace 0 by 80. The win still counts as a soros step,
    // with 0.5 + 0 as its amount.
    model.payout_att(0);
    EXPECT_EQ(model.payout, 0);
    EXPECT_EQ(model.valor_de_lucro, 0.0);
    EXPECT_EQ(model.execute(0.4), 0.5);
    EXPECT_EQ(model.situacao, "SG: 1");
}

TEST(Sorosgalev3, RefusesANegativeOrNonFinitePayout)
{
    for (const double payout :
        { -87.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN() }) {
        sorosgalev3 model;
        // The check must come before any change, so a refused configuration leaves the object
        // unconfigured with its default payout and profit.
        EXPECT_THROW(model.config_ini(200.0, 0.5, 2, payout), MoneyManagementError) << payout;
        EXPECT_FALSE(model.config_init);
        EXPECT_THROW(model.payout_att(payout), MoneyManagementError) << payout;
        EXPECT_EQ(model.payout, 80);
        EXPECT_EQ(model.valor_de_lucro, 1.6);
    }
}

} // namespace
} // namespace robo
