/*
 * Returns the global run state to its starting values, first opening a new run generation and last
 * swapping the schedule and the model objects under the state lock.
 */
#include "robot/control/RedefinirGlobais.h"

#include "globais/Globais.h"
#include "globais/GlobalConfig.h"
#include "robot/RunContext.h"

#include <mutex>

namespace robo {

void redefinir_globais()
{
    Globais& state = globais();
    // First, so no worker of the ending run writes after the zeros below.
    begin_run_generation();
    state.saldo_atual.store(Number(0));
    state.ganho.store(Number(0));
    state.wins = 0;
    state.hits = 0;
    state.stop_win_valor.store(Number(0));
    state.stop_loss_valor.store(Number(0));
    state.soros_nivel_atual = 0;
    state.linhas_tabela_de_entradas = 0;
    state.linhas_tabela_de_noticias = 0;
    state.horarios_ja_comecados.store({});
    state.parar_aplicativo = false;
    // Built before the lock is taken, so a failure here leaves the schedule and the model objects
    // as they were, and nobody waits on the lock meanwhile.
    auto manual = std::make_shared<GerenManual>(manual_section_source());
    const std::lock_guard guard(state.lock);
    state.sinais = SignalSchedule {};
    state.sinais_raw.store({});
    state.soros_obj = std::make_shared<Soros>();
    state.sorosgale_obj = std::make_shared<sorosgale>();
    state.sorosgale2_obj = std::make_shared<sorosgalev3>();
    state.manual_obj = std::move(manual);
}

} // namespace robo
