#pragma once

#include "gerenciamento/LevelLadder.h"
#include "util/Number.h"

namespace robo {

// Compounding ladder of a run: every win reinvests the whole profit of the
// level below, a loss goes back to the first entry. One object serves a run;
// its owner serialises the calls.
class Soros
{
public:
    // `reinvestimento` is taken so callers can pass the whole soros
    // configuration; every level reinvests the full profit regardless.
    // A payout of 0 gives a flat ladder; a negative or non-finite one throws
    // MoneyManagementError.
    explicit Soros(double payout = 80, double primeira_entrada = 1.0, int niveis = 1, int reinvestimento = 100);

    void config_ini(double payout = 80, double primeira_entrada = 1.0, int niveis = 1, int reinvestimento = 100);
    void niveis_calc();
    // Amount of level `entrada`; past the last level it throws, naming the key.
    double valor_atual() const;
    // Moves one level up: the new level's amount, or the integer 0 once past
    // the last level (the level stays raised until `loss`).
    Number win();
    double loss();
    // A payout whose whole part is 0 becomes 80; a negative or non-finite one
    // is refused and changes nothing.
    void payout_att(double payout);

    bool config_init = false;
    double payout;
    double primeira_entrada;
    int niveis;
    LevelLadder valores;
    int entrada = 0;
};

} // namespace robo
