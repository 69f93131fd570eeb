/*
 * Checks how GerenManual walks a tree of trade results to choose the next amount. Each win() or
 * loss() extends valor_atual_key, and its answer is false when the new node's amount applies to
 * the same signal, true when the signal ends. valor_atual() then returns the node's amount, or
 * goes back to "entrada" and the base amount if there is none. The fixture's section feeds the
 * object through a callback, so options can change between calls.
 */
#include "gerenciamento/GerenManual.h"
#include "gerenciamento/MoneyManagementError.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace robo {
namespace {

// The section "manual" of the default configuration, in its order.
ManualSection default_section()
{
    // The base is the one amount above zero, so a test that sets nothing else falls back to 1.0
    // after every result.
    ManualSection secao { { "manual", false }, { "tipo", std::string("Valor") }, { "entrada_valor", 1.0 } };
    // Nodes exist for one and two results only; a third result leads to a key without options.
    for (const char* node : { "entrada_win", "entrada_win_win", "entrada_win_loss", "entrada_loss", "entrada_loss_win",
             "entrada_loss_loss" }) {
        secao.push_back({ std::string(node) + "_valor", 0.0 });
        secao.push_back({ std::string(node) + "_prox_sinal", false });
    }
    return secao;
}

class GerenManualTest : public ::testing::Test
{
protected:
    // Replaces the value in place, keeping the option's position, and appends only an unknown
    // name, so no name appears twice.
    void set(const std::string& name, ManualOptionValue value)
    {
        for (ManualOption& option : secao)
            if (option.name == name) {
                option.value = std::move(value);
                return;
            }
        secao.push_back({ name, std::move(value) });
    }

    // Leaves the option absent, which is an error when read, unlike an amount of 0.0.
    void erase(const std::string& name)
    {
        std::erase_if(secao, [&](const ManualOption& option) { return option.name == name; });
    }

    // Reads the fixture's section at call time, as the robot state's source
    // does, so a test can change the configuration between calls.
    GerenManual make()
    {
        // The callback holds this fixture's pointer, so the returned object must not be used after
        // the fixture is gone.
        return GerenManual([this] { return secao; });
    }

    ManualSection secao = default_section();
};

TEST_F(GerenManualTest, OwnObjectTradesAgainOnTheSameSignalWhileANodeHasAnAmount)
{
    set("entrada_win_valor", 2.0);
    GerenManual manual = make();
    // No next-signal option is true yet, so the object starts outside shared mode.
    EXPECT_FALSE(manual.cancelar_sinais_prox);

    EXPECT_EQ(manual.valor_atual(), 1.0);
    EXPECT_FALSE(manual.win());
    EXPECT_EQ(manual.valor_atual_key, "entrada_win");
    EXPECT_EQ(manual.valor_atual(), 2.0);

    // entrada_win_win has amount 0.0, so the signal ends. The key still moves there; the following
    // valor_atual() is what resets it to "entrada".
    EXPECT_TRUE(manual.win());
    EXPECT_EQ(manual.valor_atual_key, "entrada_win_win");
    EXPECT_EQ(manual.valor_atual(), 1.0);
    EXPECT_EQ(manual.valor_atual_key, "entrada");

    EXPECT_TRUE(manual.loss());
    EXPECT_TRUE(manual.prox_sinal);
    EXPECT_EQ(manual.valor_atual_key, "entrada_loss");
}

TEST_F(GerenManualTest, SharedObjectCarriesTheNodeToTheNextSignal)
{
    set("entrada_win_valor", 2.0);
    set("entrada_win_prox_sinal", true);
    GerenManual manual = make();
    // The mode is settled in the constructor, so the flag has to be set before make().
    ASSERT_TRUE(manual.cancelar_sinais_prox);

    EXPECT_EQ(manual.valor_atual(), 1.0);
    // The node has an amount, but its flag defers it: the answer is true and the key stays, so the
    // next signal trades 2.0 instead of the base.
    EXPECT_TRUE(manual.win());
    EXPECT_EQ(manual.valor_atual(), 2.0);
    EXPECT_TRUE(manual.loss());
    EXPECT_EQ(manual.valor_atual_key, "entrada_win_loss");
    EXPECT_EQ(manual.valor_atual(), 1.0);
    EXPECT_EQ(manual.valor_atual_key, "entrada");
}

TEST_F(GerenManualTest, ThreeResultsLeaveTheTreeAndTheNextAmountIsTheBase)
{
    set("entrada_valor", 1.5);
    set("entrada_win_valor", 2.0);
    set("entrada_win_win_valor", 3.0);
    GerenManual manual = make();

    EXPECT_FALSE(manual.win());
    EXPECT_FALSE(manual.win());
    EXPECT_EQ(manual.valor_atual(), 3.0);
    // No option exists for entrada_win_win_win, yet this is no error: the signal ends, and the
    // next read returns the base of 1.5.
    EXPECT_TRUE(manual.win());
    EXPECT_EQ(manual.valor_atual_key, "entrada_win_win_win");
    EXPECT_EQ(manual.valor_atual(), 1.5);
    EXPECT_EQ(manual.valor_atual_key, "entrada");
}

TEST_F(GerenManualTest, TwoResultPathsFollowTheirOwnNodes)
{
    set("entrada_win_valor", 2.0);
    set("entrada_loss_valor", 3.0);
    set("entrada_win_loss_valor", 4.0);
    set("entrada_loss_win_valor", 5.0);
    set("entrada_loss_loss_valor", 6.0);
    set("entrada_loss_loss_prox_sinal", true);

    // wins lists the results in order, answers what each call must return, and amount what
    // valor_atual() gives after the last one.
    struct Path
    {
        std::vector<bool> wins;
        std::vector<bool> answers;
        double amount;
    };
    // The last row ends in true although its node has amount 6.0, because that node's next-signal
    // flag is set; the amount is still used afterwards.
    const std::vector<Path> paths {
        { { true, false }, { false, false }, 4.0 },
        { { false, true }, { false, false }, 5.0 },
        { { false, false }, { false, true }, 6.0 },
    };
    for (const Path& path : paths) {
        // A new object for each path starts at "entrada" again; reusing one would continue from
        // the previous path's node.
        GerenManual manual = make();
        for (std::size_t i = 0; i < path.wins.size(); ++i)
            EXPECT_EQ(path.wins[i] ? manual.win() : manual.loss(), path.answers[i]) << manual.valor_atual_key;
        EXPECT_EQ(manual.valor_atual(), path.amount) << manual.valor_atual_key;
    }
}

TEST_F(GerenManualTest, AnAmountThatRoundsToZeroIsNoAmount)
{
    struct Case
    {
        double configured;
        bool next_signal;
        double amount_after_win;
    };
    // Amounts are rounded to two decimals before the test for zero: 0.004 becomes 0.00 and falls
    // back to 1.0, while 0.006 becomes 0.01 and counts. 2.675 is stored slightly below that value,
    // so it gives 2.67, not 2.68.
    for (const Case& c : { Case { 0.004, true, 1.0 }, Case { 0.0, true, 1.0 }, Case { 0.006, false, 0.01 },
             Case { 2.675, false, 2.67 } }) {
        set("entrada_win_valor", c.configured);
        GerenManual manual = make();
        EXPECT_EQ(manual.win(), c.next_signal) << c.configured;
        EXPECT_EQ(manual.valor_atual(), c.amount_after_win) << c.configured;
    }
}

TEST_F(GerenManualTest, NextSignalFlagWithoutAnAmountStillFallsBack)
{
    set("entrada_loss_prox_sinal", true);
    GerenManual manual = make();
    // The flag alone does not hold the node: with amount 0.0 the following read still returns the
    // base and resets the key.
    EXPECT_TRUE(manual.loss());
    EXPECT_EQ(manual.valor_atual(), 1.0);
    EXPECT_EQ(manual.valor_atual_key, "entrada");
}

TEST_F(GerenManualTest, ReadingTheAmountTwiceChangesNothing)
{
    set("entrada_win_valor", 2.0);
    GerenManual manual = make();
    manual.win();
    EXPECT_EQ(manual.valor_atual(), 2.0);
    // A node with an amount is not used up by reading it; the key moves on a result or on a
    // fallback.
    EXPECT_EQ(manual.valor_atual(), 2.0);
    EXPECT_EQ(manual.valor_atual_key, "entrada_win");
}

TEST_F(GerenManualTest, DefaultConfigurationEndsTheSignalAfterEveryResult)
{
    GerenManual manual = make();
    EXPECT_FALSE(manual.cancelar_sinais_prox);
    EXPECT_EQ(manual.valor_atual(), 1.0);
    // All six nodes have amount 0.0, so the signal ends after a win and after a loss even outside
    // shared mode.
    EXPECT_TRUE(manual.win());
    EXPECT_EQ(manual.valor_atual(), 1.0);
    EXPECT_TRUE(manual.loss());
}

TEST_F(GerenManualTest, AmountsAreReadAtEveryCall)
{
    // Built before the changes below, so the new amounts can only come from reading the section
    // again.
    GerenManual manual = make();
    EXPECT_EQ(manual.valor_atual(), 1.0);
    set("entrada_valor", 7.5);
    EXPECT_EQ(manual.valor_atual(), 7.5);
    set("entrada_valor", 0.0);
    // A base of zero is returned as it is: there is nothing further to fall back to, and it is no
    // error.
    EXPECT_EQ(manual.valor_atual(), 0.0);
}

TEST_F(GerenManualTest, SharedModeIsDecidedByAnyTrueNextSignalOptionAtConstruction)
{
    struct Case
    {
        const char* name;
        ManualOptionValue value;
        bool shared;
    };
    // The option's name must contain "_prox_sinal", at any position, and its value must be true.
    // So "x_prox_sinal_y" counts, while the same text as the value of "tipo" does not, nor does a
    // matching name with 0.
    const std::vector<Case> cases {
        { "entrada_loss_loss_prox_sinal", true, true },
        { "entrada_win_prox_sinal", true, true },
        { "manual", true, false },
        { "tipo", std::string("_prox_sinal"), false },
        { "x_prox_sinal_y", true, true },
        { "entrada_win_prox_sinal", std::int64_t { 0 }, false },
    };
    for (const Case& c : cases) {
        secao = default_section();
        set(c.name, c.value);
        GerenManual manual = make();
        EXPECT_EQ(manual.cancelar_sinais_prox, c.shared) << c.name;

        // The default section has no true flag, so the update finds no reason for shared mode;
        // rows that had it keep it, and the others stay without it.
        secao = default_section();
        manual.cancelar_sinais_prox_att();
        EXPECT_EQ(manual.cancelar_sinais_prox, c.shared) << "never set back to false: " << c.name;
    }
}

TEST_F(GerenManualTest, NextSignalOptionThatIsNotAFlagCountsByItsTruth)
{
    set("entrada_win_valor", 2.0);
    // The amount of 2.0 set above matters: without it win() would return true in each row and hide
    // what the flag does. The text "sim" and the number 1 count as true, 0 and 0.0 as false.
    struct Case
    {
        ManualOptionValue value;
        bool next_signal;
    };
    for (const Case& c : { Case { std::int64_t { 0 }, false }, Case { std::int64_t { 1 }, true },
             Case { std::string(), false }, Case { std::string("sim"), true }, Case { 0.0, false } }) {
        set("entrada_win_prox_sinal", c.value);
        GerenManual manual = make();
        EXPECT_EQ(manual.win(), c.next_signal) << c.value.index();
    }
}

TEST_F(GerenManualTest, MissingOrNonNumericOptionsAreErrors)
{
    {
        // The base has no fallback, so its absence must raise an error, and the message has to
        // name the option.
        erase("entrada_valor");
        GerenManual manual = make();
        try {
            (void)manual.valor_atual();
            FAIL() << "no base amount must not give an amount";
        } catch (const MoneyManagementError& error) {
            EXPECT_NE(std::string(error.what()).find("entrada_valor"), std::string::npos) << error.what();
        }
    }
    secao = default_section();
    set("entrada_win_valor", std::string("dois"));
    GerenManual manual = make();
    // The key moves to entrada_win before the amount is read, so the failed win() leaves the
    // object on that node and the next read fails as well.
    EXPECT_THROW(manual.win(), MoneyManagementError);
    EXPECT_THROW(manual.valor_atual(), MoneyManagementError);

    // Whole numbers and flags are numbers.
    set("entrada_win_valor", std::int64_t { 3 });
    // No further win() was needed: 3.0 instead of the base 1.0 shows the object still stands on
    // entrada_win and recovers once the option is valid.
    EXPECT_EQ(manual.valor_atual(), 3.0);
}

} // namespace
} // namespace robo
