/*
 * Keeps a ladder of stakes and a position in it: `win` climbs, `loss` returns to level 0, and
 * `payout_att` reprices the levels without moving `entrada`. The constructor and `config_ini` both
 * end in `niveis_calc`, which needs level 0 to be in `valores` already.
 */
#include "gerenciamento/Soros.h"

#include "gerenciamento/MoneyManagementError.h"
#include "util/Numbers.h"

#include <cmath>

namespace robo {

Soros::Soros(double payout_, double primeira_entrada_, int niveis_, int /*reinvestimento*/)
    : payout((check_payout(payout_, true), payout_))
    , primeira_entrada(primeira_entrada_)
    , niveis(niveis_)
    , valores("s", primeira_entrada_)
{
    niveis_calc();
}

void Soros::config_ini(double payout_, double primeira_entrada_, int niveis_, int /*reinvestimento*/)
{
    // Checked before the first assignment, so a refused payout leaves the running ladder as it
    // was.
    check_payout(payout_, true);
    config_init = true;
    payout = payout_;
    primeira_entrada = primeira_entrada_;
    niveis = niveis_;
    valores.reset(primeira_entrada_);
    entrada = 0;
    niveis_calc();
}

void Soros::niveis_calc()
{
    // With entry 1, payout 80 and two levels the ladder becomes 1, 1.8, 3.24.
    for (int nivel = 1; nivel <= niveis; ++nivel) {
        const double anterior = valores.at(nivel - 1);
        // The quotient first: 0.35 at payout 10 must give 0.38, not 0.39.
        valores.set(nivel, round2(anterior + anterior * (payout / 100)));
    }
}

double Soros::valor_atual() const
{
    return valores.at(entrada);
}

Number Soros::win()
{
    ++entrada;
    if (entrada > niveis)
        return Number(0);
    return Number(valor_atual());
}

double Soros::loss()
{
    entrada = 0;
    return valor_atual();
}

void Soros::payout_att(double novo_payout)
{
    if (std::trunc(novo_payout) == 0)
        novo_payout = 80;
    check_payout(novo_payout, true);
    payout = novo_payout;
    niveis_calc();
}

} // namespace robo
