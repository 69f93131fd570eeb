#pragma once

#include "config_models/ConfigDefaults.h"
#include "globais/Globais.h"

#include <mutex>

namespace robo::test {

// The robot state as a run leaves it, for signals traded one by one: default
// options with the news and trend filters off and the broker's own result, no
// gain, wins or hits, stops at +stop and -stop, the stop request cleared and
// nothing scheduled.
inline void reset_trading_state(double stop)
{
    Globais& g = globais();
    g.configs.replace(default_config_record());
    g.configs.set_option("noticia", "nao_op_perto", false);
    g.configs.set_option("tendencia", "nao_op_contra", false);
    g.configs.set_option("resultado", "tipo", "corretora");
    g.ganho.store(Number(0));
    g.stop_win_valor.store(Number(stop));
    g.stop_loss_valor.store(Number(-stop));
    g.wins = 0;
    g.hits = 0;
    g.pre_stop_loss = false;
    g.parar_aplicativo = false;
    const std::lock_guard lock(g.lock);
    g.sinais = SignalSchedule {};
}

} // namespace robo::test
