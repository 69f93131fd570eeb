/*
 * Fills the global run state with values a run could leave, calls redefinir_globais() and checks
 * that it is idle again. The reset drops its own references and puts new models in place, so a
 * worker that still holds a record or a model of the ended run can go on using it.
 */
#include "robot/control/ControlFixture.h"

namespace robo::test {
namespace {

class RedefinirGlobaisTest : public ControlFixture
{
};

TEST_F(RedefinirGlobaisTest, ReturnsTheRunValuesToIdleAndLeavesWhatWorkersHoldValid)
{
    Globais& state = globais();
    state.saldo_atual.store(Number(512.5));
    state.ganho.store(Number(-3.25));
    state.wins = 2;
    state.hits = 1;
    state.stop_win_valor.store(Number(10.0));
    state.stop_loss_valor.store(Number(-10.0));
    state.soros_nivel_atual = 1;
    state.linhas_tabela_de_entradas = 4;
    state.horarios_ja_comecados.store({ "10:05:00 10/03/2026" });
    state.parar_aplicativo = true;
    auto record = std::make_shared<SignalRecord>();
    SignalRecordPtr heldByWorker = record;
    std::shared_ptr<Soros> sorosHeld;
    {
        const std::lock_guard guard(state.lock);
        state.sinais["10:05:00 10/03/2026"].push_back(record);
        // Configured on purpose, so the old model and its fresh replacement can be told apart by
        // config_init.
        state.soros_obj->config_ini(87, 1.0, 1, 100);
        sorosHeld = state.soros_obj;
    }
    const auto generation = current_run_generation();

    redefinir_globais();

    for (const Shared<Number>* money :
        { &state.saldo_atual, &state.ganho, &state.stop_win_valor, &state.stop_loss_valor }) {
        // The reset stores an integer zero, which prints as "0" and not "0.0".
        EXPECT_TRUE(money->get().is_int());
        EXPECT_EQ(money->get().str(), "0");
    }
    EXPECT_EQ(state.wins, 0);
    EXPECT_EQ(state.hits, 0);
    EXPECT_EQ(state.soros_nivel_atual, 0);
    EXPECT_EQ(state.linhas_tabela_de_entradas, 0);
    EXPECT_TRUE(state.horarios_ja_comecados.get().empty());
    EXPECT_FALSE(state.parar_aplicativo);
    EXPECT_TRUE(state.sinais.empty());
    // A worker of the ended run keeps its record and model, and is no longer current.
    EXPECT_EQ(heldByWorker.use_count(), 2);
    EXPECT_TRUE(sorosHeld->config_init);
    EXPECT_NE(state.soros_obj, sorosHeld);
    EXPECT_FALSE(state.soros_obj->config_init);
    EXPECT_FALSE(state.sorosgale_obj->config_init);
    EXPECT_FALSE(state.sorosgale2_obj->config_init);
    EXPECT_NE(state.manual_obj, nullptr);
    EXPECT_GT(current_run_generation(), generation);
}

} // namespace
} // namespace robo::test
