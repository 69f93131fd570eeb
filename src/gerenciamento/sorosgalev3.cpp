/*
 * Steps one stake through a cycle of first entry, recovery levels and restart. `execute` is the
 * way in for results: it adds a loss to `perca`, then lets `win` or `loss` set the next
 * `valor_entrada`. `valor_de_lucro` has to be recomputed after each change of stake or payout,
 * because `win` adds it to the stake.
 */
#include "gerenciamento/sorosgalev3.h"

#include "gerenciamento/MoneyManagementError.h"
#include "util/Numbers.h"

#include <cmath>

namespace robo {

void sorosgalev3::config_ini(double banca_, double entrada_, int nivel_, double payout_)
{
    check_payout(payout_, true);
    config_init = true;
    banca = banca_;
    entrada = entrada_;
    nivel = nivel_;
    payout = payout_;
    // Comes last because the first entry is derived from the fields just set; any cycle in
    // progress is dropped.
    recomecar();
}

void sorosgalev3::payout_att(double payout_)
{
    check_payout(payout_, true);
    payout = payout_;
    valor_de_lucro = lucro_esperado();
}

std::optional<double> sorosgalev3::execute(double result)
{
    if (result < 0) {
        perca = perca + result;
        return loss().valor_entrada;
    }
    if (result > 0)
        return win().valor_entrada;
    return std::nullopt;
}

PassoSorosgale sorosgalev3::win()
{
    ++wins;
    // Reached only after a win at a recovery level, since a win from the first entry restarts and
    // zeroes `wins`.
    if (wins > 1) {
        recomecar();
        return { true, valor_entrada };
    }
    if (losses != 0) {
        situacao = "SG: " + std::to_string(nivel_atual);
        valor_entrada = round2(valor_de_lucro + valor_entrada);
        valor_de_lucro = lucro_esperado();
        return { true, valor_entrada };
    }
    recomecar();
    return { false, valor_entrada };
}

PassoSorosgale sorosgalev3::loss()
{
    wins = 0;
    ++losses;
    if (losses > nivel) {
        recomecar();
        return { true, valor_entrada };
    }
    ++nivel_atual;
    situacao = "Entrada: " + std::to_string(nivel_atual);
    // `perca` is negative, hence the absolute value. From a first entry of 2 at payout 80, a loss
    // gives a stake of 1, a win then gives 1.8, and a second win restarts.
    valor_entrada = std::fabs(round2(perca / 2));
    valor_de_lucro = lucro_esperado();
    return { true, valor_entrada };
}

double sorosgalev3::primeira_entrada() const
{
    return round2(banca * entrada / 100);
}

double sorosgalev3::lucro_esperado() const
{
    return round2(valor_entrada * payout / 100);
}

void sorosgalev3::recomecar()
{
    losses = 0;
    wins = 0;
    perca = 0;
    nivel_atual = 0;
    situacao = "1° Entrada";
    valor_entrada = primeira_entrada();
    valor_de_lucro = lucro_esperado();
}

} // namespace robo
