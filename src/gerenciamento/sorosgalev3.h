#pragma once

#include <optional>
#include <string>

namespace robo {

// What `win` and `loss` answer: a flag (false only for a win from the first
// entry) and the amount of the next entry.
struct PassoSorosgale
{
    bool flag = false;
    double valor_entrada = 0;
};

// Run-wide model: the first entry is a percentage of the bankroll, a loss
// makes the next entry half of everything lost since the last restart, a win
// at a recovery level adds that entry's expected profit. Each signal makes a
// single entry; levels follow one another across signals. The owner
// serialises the calls, and a `payout_att` followed by the reads of
// `valor_entrada` and `situacao` must not interleave with another worker.
class sorosgalev3
{
public:
    sorosgalev3() = default;

    // A negative or non-finite payout throws MoneyManagementError and changes
    // nothing; 0 is kept and makes the soros step add nothing.
    void config_ini(double banca, double entrada, int nivel, double payout);
    void payout_att(double payout);
    // Records a finished entry's profit and answers the next amount; none for
    // a result of 0, which changes nothing.
    std::optional<double> execute(double result = 0);
    PassoSorosgale win();
    // Relies on `execute` having added the loss to `perca` first.
    PassoSorosgale loss();

    bool config_init = false;
    double banca = 200.0;
    double entrada = 1.0;
    int nivel = 1;
    double payout = 80;
    double perca = 0;
    int wins = 0;
    int losses = 0;
    int nivel_atual = 0;
    std::string situacao = "1° Entrada";
    double valor_entrada = primeira_entrada();
    double valor_de_lucro = lucro_esperado();

private:
    double primeira_entrada() const;
    double lucro_esperado() const;
    void recomecar();
};

} // namespace robo
