/*
 * Checks sorosgale, which picks the next entry from the last result: a soros step adds the profit
 * of a win, and a recovery entry follows a loss. Calls alternate: calcValorEntrada sets the amount
 * and expected profit for a payout, then execute books the result and updates what is left to
 * recover. The model name chosen in config_ini decides how much profit a recovery entry seeks on
 * top of the loss. Most plays start from 200.0 and 0.5 percent, so the first entry is 1.0.
 */
#include "gerenciamento/sorosgale.h"
#include "gerenciamento/MoneyManagementError.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace robo {
namespace {

// One entry: the payout given to calcValorEntrada, the amount and soros
// counter it must give, the profit then reported and what is left to recover.
struct Step
{
    double payout;
    double amount;
    int count_soros;
    double result;
    double valor_recuperar;
};

// The amount and soros counter are checked before execute and the sum to recover after it, because
// each call updates its own part of the state. The trace adds the number of the failing step to
// the message.
void play(sorosgale& model, const std::vector<Step>& steps)
{
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        SCOPED_TRACE("entry " + std::to_string(i + 1));
        model.calcValorEntrada(step.payout);
        EXPECT_EQ(model.valor_entrada, step.amount);
        EXPECT_EQ(model.count_soros, step.count_soros);
        model.execute(step.result);
        EXPECT_EQ(model.valor_recuperar, step.valor_recuperar);
    }
}

// The run's entry table: each row is the entry after one more loss.
std::vector<double> loss_table(const std::string& modelo)
{
    sorosgale model;
    model.config_ini(200.0, 0.5, modelo);
    std::vector<double> rows;
    for (int row = 0; row <= 8; ++row) {
        model.calcValorEntrada(87);
        rows.push_back(model.valor_entrada);
        // Losing exactly the amount just calculated feeds the next row and also lets the next
        // calculation through.
        model.execute(-model.valor_entrada);
    }
    return rows;
}

TEST(Sorosgale, FreshObjectIsNotConfigured)
{
    const sorosgale model;
    EXPECT_FALSE(model.config_init);
    EXPECT_EQ(model.payout, 80);
    EXPECT_EQ(model.modelo, "A");
    EXPECT_EQ(model.perc_entrada, 1);
    EXPECT_EQ(model.valor_entrada, 0);
    EXPECT_EQ(model.entrada_inicial, 0);
    EXPECT_EQ(model.valor_recuperar, 0);
    // No result is pending at the start, so the first calcValorEntrada is not held back.
    EXPECT_TRUE(model.execute_feito);
}

TEST(Sorosgale, EntryTablesAtPayout87)
{
    // fator_valor is the part of the first entry's profit that a recovery entry adds: none, half
    // or all of it.
    struct Case
    {
        std::string modelo;
        double fator_valor;
        std::vector<double> rows;
    };
    // With factor 0 a recovery entry is the sum lost / payout × 100: 1.0 gives 1.15, then 2.15
    // gives 2.47.
    const std::vector<double> conservador { 1.0, 1.15, 2.47, 5.31, 11.41, 24.53, 52.72, 113.32, 243.57 };
    // The first recovery entry is round(1.585), whose binary value lies below
    // the tie: 1.58.
    const std::vector<double> moderado { 1.0, 1.58, 3.41, 7.32, 15.74, 33.83, 72.72, 156.3, 335.95 };
    // The quotient is rounded before the profit is added: 1.0 / 87 × 100 gives 1.15, and 1.15 +
    // 0.87 = 2.02.
    const std::vector<double> agressivo { 1.0, 2.02, 4.34, 9.33, 20.05, 43.1, 92.64, 199.12, 428.0 };
    const std::vector<double> soros(9, 1.0);
    // Full names and single letters both select a model, in the letter cases listed, and an
    // unknown name falls back to the conservative one. The soros model shares factor 0.0 with it,
    // so only the tables tell these two apart.
    const std::vector<Case> cases {
        { "Conservador", 0.0, conservador },
        { "qualquer", 0.0, conservador },
        { "C", 0.0, conservador },
        { "Moderado", 0.5, moderado },
        { "moderado", 0.5, moderado },
        { "M", 0.5, moderado },
        { "Agressivo", 1.0, agressivo },
        { "a", 1.0, agressivo },
        { "S", 0.0, soros },
        { "Soros", 0.0, soros },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(loss_table(c.modelo), c.rows) << c.modelo;
        sorosgale model;
        model.config_ini(200.0, 0.5, c.modelo);
        EXPECT_EQ(model.fator_valor, c.fator_valor) << c.modelo;
        EXPECT_TRUE(model.config_init);
    }
}

TEST(Sorosgale, ModeratePlayAtPayout87)
{
    sorosgale model;
    model.config_ini(200.0, 0.5, "Moderado");
    // In the 3.41 row the sum lost is 2.58: 2.58 / 87 × 100 is rounded to 2.97, and adding 0.5 ×
    // 0.87 gives 3.405. Without that first rounding the entry would be 3.40.
    play(model,
        {
            { 87, 1.0, 0, 0.87, 0 }, { 87, 1.87, 1, 1.63, 0 }, // soros step
            { 87, 1.0, 1, -1.0, 1.0 }, // restart after the soros step
            { 87, 1.58, 0, -1.58, 2.58 }, { 87, 3.41, 0, 2.97, 0 }, // 2.58 - 2.97 goes below 0
        });
    model.calcValorEntrada(87);
    EXPECT_EQ(model.valor_entrada, 1.0);
    EXPECT_EQ(model.count_soros, 1);
}

TEST(Sorosgale, AggressivePlayWithChangingPayouts)
{
    sorosgale model;
    model.config_ini(200.0, 0.5, "Agressivo");
    // Each recovery uses the payout of its own entry, also for the profit part: at 80, 1.0 gives
    // 1.25 + 0.8 = 2.05; at 75 it gives 1.33 + 0.75 = 2.08. A restart after a win sets the soros
    // counter to 1, while a recovery entry sets it to 0.
    play(model,
        {
            { 80, 1.0, 0, -1.0, 1.0 }, { 80, 2.05, 0, -2.05, 3.05 },
            { 80, 4.61, 0, 3.69, 0 }, // a win from a recovery entry restarts
            { 80, 1.0, 1, 0.8, 0 }, { 80, 1.8, 2, 1.44, 0 },
            { 80, 1.0, 1, 0, 0 }, // a result of 0 keeps the next amount
            { 75, 1.0, 1, -1.0, 1.0 }, { 75, 2.08, 0, 0.5, 0.5 }, // a win that does not cover the loss
            { 75, 1.0, 1, -1.0, 1.5 }, // the rest stays to recover
        });
    model.calcValorEntrada(80);
    // 1.5 / 80 × 100 = 1.875, an exact tie, goes to the even digit.
    EXPECT_EQ(model.valor_entrada, 2.68);
    EXPECT_EQ(model.valor_lucro, 2.14);
}

TEST(Sorosgale, SorosModelTakesItsStepsAndRestartsAfterALoss)
{
    for (const std::string modelo : { "S", "SOROS", "soros" }) {
        SCOPED_TRACE(modelo);
        sorosgale model;
        // The fourth argument allows two soros steps in a row, giving 1.87 and 3.5 after the first
        // entry.
        model.config_ini(200.0, 0.5, modelo, 2);
        std::vector<double> amounts;
        for (int entry = 0; entry < 7; ++entry) {
            model.calcValorEntrada(87);
            amounts.push_back(model.valor_entrada);
            model.execute(model.valor_lucro);
        }
        // A cycle that starts with a restart after a win has one step fewer.
        EXPECT_EQ(amounts, (std::vector<double> { 1.0, 1.87, 3.5, 1.0, 1.87, 1.0, 1.87 }));

        // This loss hits a restarted entry of 1.0 and resets the soros counter, so the next cycle
        // has both of its steps again. Its first win of 0.87 leaves 1.0 - 0.87 = 0.13.
        model.calcValorEntrada(87);
        model.execute(-model.valor_entrada);
        // Model S recovers nothing but still counts what was lost.
        play(model,
            {
                { 87, 1.0, 0, 0.87, 0.13 },
                { 87, 1.87, 1, 1.63, 0 },
                { 87, 3.5, 2, 3.04, 0 },
            });
    }
}

TEST(Sorosgale, SorosStepSumIsNotRounded)
{
    sorosgale model;
    // With "V" the first entry is 3.0 and not 1 percent of 3.0.
    model.config_ini(3.0, 1, "C", 1, "V");
    model.calcValorEntrada(87);
    EXPECT_EQ(model.valor_entrada, 3.0);
    model.execute(2.61);
    model.calcValorEntrada(87);
    // In binary this sum differs slightly from 5.61, so the amount must be compared with the same
    // addition. The expected profit and the sum to recover are rounded.
    EXPECT_EQ(model.valor_entrada, 3.0 + 2.61);
    EXPECT_NE(model.valor_entrada, 5.61);
    EXPECT_EQ(model.valor_lucro, 4.88);
    model.execute(-model.valor_entrada);
    EXPECT_EQ(model.valor_recuperar, 5.61);
}

TEST(Sorosgale, SorosStepComparesAmountsNotKindsOfEntry)
{
    sorosgale model;
    model.config_ini(200.0, 0.5, "Conservador");
    // At payout 100 recovering 1.0 takes exactly 1.0. As that equals the first entry, the win
    // leads to a soros step of 1.0 + 1.0, where a win from another recovery amount would restart.
    play(model,
        {
            { 100, 1.0, 0, -1.0, 1.0 }, { 100, 1.0, 0, 1.0, 0 }, // the recovery entry equals the first entry
        });
    model.calcValorEntrada(100);
    EXPECT_EQ(model.valor_entrada, 2.0);
    EXPECT_EQ(model.count_soros, 1);
}

TEST(Sorosgale, CalculationWaitsForAResult)
{
    sorosgale model;
    model.config_ini(200.0, 0.5, "Moderado");
    model.calcValorEntrada(87);
    model.execute(-1.0);
    model.calcValorEntrada(87);
    ASSERT_EQ(model.valor_entrada, 1.58);

    // No result has been given for the 1.58 entry, so this call is ignored as a whole: amount,
    // expected profit and payout all stay.
    model.calcValorEntrada(60);
    EXPECT_EQ(model.valor_entrada, 1.58);
    EXPECT_EQ(model.valor_lucro, 1.37);
    EXPECT_EQ(model.payout, 87);
}

TEST(Sorosgale, ZeroResultChangesNoCounter)
{
    sorosgale model;
    model.config_ini(200.0, 0.5, "Moderado");
    model.calcValorEntrada(87);
    // A zero result still ends the wait, so the next calculation runs, but it counts neither as a
    // win nor as a loss.
    model.execute(0);
    EXPECT_TRUE(model.execute_feito);
    EXPECT_EQ(model.count_win + model.count_loss, 0);
    model.calcValorEntrada(87);
    EXPECT_EQ(model.valor_entrada, 1.0);

    // A profit below half a cent rounds to 0 as well.
    model.execute(0.004);
    EXPECT_EQ(model.count_win, 0);
}

TEST(Sorosgale, ZeroPayoutCountsAs80)
{
    sorosgale model;
    model.config_ini(200.0, 0.5, "Moderado");
    model.calcValorEntrada(0);
    EXPECT_EQ(model.payout, 80);
    EXPECT_EQ(model.valor_lucro, 0.8);

    model.execute(-1.0);
    model.calcValorEntrada(0);
    EXPECT_EQ(model.valor_entrada, 1.65); // round(1.25 + 0.5 × 0.8)
}

TEST(Sorosgale, RefusesANegativeOrNonFinitePayoutWithoutChangingState)
{
    for (const double payout :
        { -87.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN() }) {
        sorosgale model;
        model.config_ini(200.0, 0.5, "Moderado");
        model.calcValorEntrada(87);
        // The result is booked first so that a new calculation is due. After the refusal it is
        // still due, and a valid payout gives the normal recovery entry.
        model.execute(-1.0);
        EXPECT_THROW(model.calcValorEntrada(payout), MoneyManagementError) << payout;
        EXPECT_EQ(model.payout, 87);
        EXPECT_EQ(model.valor_entrada, 1.0);
        EXPECT_TRUE(model.execute_feito);
        model.calcValorEntrada(87);
        EXPECT_EQ(model.valor_entrada, 1.58);
    }
}

TEST(Sorosgale, ConfigurationKeepsTheLastPayout)
{
    sorosgale model;
    model.config_ini(200.0, 0.5, "Moderado");
    model.calcValorEntrada(50);
    model.execute(-1.0);
    // A new configuration sets the first entry at once, without calcValorEntrada: 1 percent of
    // 200.0 is 2.0, and the kept payout of 50 makes its profit 1.0. The earlier loss is forgotten.
    model.config_ini(200.0, 1.0, "Moderado");
    EXPECT_EQ(model.payout, 50);
    EXPECT_EQ(model.valor_entrada, 2.0);
    EXPECT_EQ(model.entrada_inicial, 2.0);
    EXPECT_EQ(model.valor_lucro, 1.0);
    EXPECT_EQ(model.valor_recuperar, 0);
    EXPECT_EQ(model.count_loss, 0);
}

} // namespace
} // namespace robo
