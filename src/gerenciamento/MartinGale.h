#pragma once

#include "gerenciamento/LevelLadder.h"
#include "util/Number.h"

namespace robo {

// Recovery ladder of one signal: after each loss the same signal is traded
// again with an amount whose profit at `payout` pays back everything lost on
// the signal plus a share of the first entry's profit. Owned by one signal's
// worker, so it takes no lock.
class MartinGale
{
public:
    // Throws MoneyManagementError for a payout that is not a finite number
    // above 0: the ladder divides by it.
    explicit MartinGale(double payout = 80, double primeira_entrada = 1.0, int niveis = 1, int retorno_lucro = 100);

    double calcular(double soma_das_entradas) const;
    void niveis_calc();
    // Amount of level `losses`; past the last level it throws, naming the key.
    double valor_atual() const;
    // Counts a loss; the new level's amount, or the integer 0 once the count
    // has passed the last level (the signal has no step left).
    Number loss();
    // A payout whose whole part is 0 becomes 80; a negative or non-finite one
    // is refused and changes nothing.
    void payout_att(double payout);

    int losses = 0;
    double payout;
    double primeira_entrada;
    int retorno_lucro_percent;
    int niveis;
    LevelLadder valores;
    double valor_a_recuperar;
};

} // namespace robo
