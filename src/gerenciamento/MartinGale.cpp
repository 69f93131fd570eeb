/*
 * Prices the recovery levels of a signal in advance. The constructor and `payout_att` both finish
 * in `niveis_calc`, which fills `valores` through `calcular`; `loss` then advances `losses` and
 * looks the amount up. A new payout reprices the levels but leaves `losses` where it stands.
 */
#include "gerenciamento/MartinGale.h"

#include "gerenciamento/MoneyManagementError.h"
#include "util/Numbers.h"

#include <cmath>

namespace robo {

namespace {

// The 10000 undoes two percentages: entry 1, payout 80 and share 100 give 1 * 80 * 100 / 10000 =
// 0.8.
double recovery_share(double primeira_entrada, double payout, int retorno_lucro)
{
    return primeira_entrada * payout * retorno_lucro / 10000;
}

} // namespace

MartinGale::MartinGale(double payout_, double primeira_entrada_, int niveis_, int retorno_lucro)
    : payout((check_payout(payout_, false), payout_))
    , primeira_entrada(primeira_entrada_)
    , retorno_lucro_percent(retorno_lucro)
    , niveis(niveis_)
    , valores("mg", primeira_entrada_)
    , valor_a_recuperar(recovery_share(primeira_entrada_, payout_, retorno_lucro))
{
    niveis_calc();
}

double MartinGale::calcular(double soma_das_entradas) const
{
    // Dividing by the payout before scaling by 100 is part of the amount:
    // the other order rounds some levels differently.
    return round2((soma_das_entradas + valor_a_recuperar) / payout * 100);
}

void MartinGale::niveis_calc()
{
    // Levels must be filled upwards, since each one sums those below it, from the first entry at
    // level 0. With entry 1, payout 80 and share 100, level 1 is (1 + 0.8) / 80 * 100 = 2.25 and
    // level 2 is (3.25 + 0.8) / 80 * 100 = 5.06.
    for (int nivel = 1; nivel <= niveis; ++nivel) {
        double soma = 0;
        for (int abaixo = 0; abaixo < nivel; ++abaixo)
            soma += valores.at(abaixo);
        valores.set(nivel, calcular(soma));
    }
}

double MartinGale::valor_atual() const
{
    return valores.at(losses);
}

Number MartinGale::loss()
{
    ++losses;
    if (losses > niveis)
        return Number(0);
    return Number(valor_atual());
}

void MartinGale::payout_att(double novo_payout)
{
    if (std::trunc(novo_payout) == 0)
        novo_payout = 80;
    check_payout(novo_payout, false);
    payout = novo_payout;
    valor_a_recuperar = recovery_share(primeira_entrada, payout, retorno_lucro_percent);
    niveis_calc();
}

} // namespace robo
