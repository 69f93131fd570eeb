/*
 * Chooses each stake from the result of the one before, in a strict alternation: `execute` records
 * a result and sets `execute_feito`, then `calcValorEntrada` consumes it and clears the flag. The
 * two share `valor_lucro`, which holds the actual result after `execute` and the expected profit
 * once a new stake is computed; its sign picks the win or loss branch. Losses build up in
 * `valor_recuperar`, which outlives the return to the first entry.
 */
#include "gerenciamento/sorosgale.h"

#include "gerenciamento/MoneyManagementError.h"
#include "util/Numbers.h"
#include "util/Text.h"

namespace robo {

void sorosgale::config_ini(double valor_inicial_, double perc_entrada_, const std::string& modelo_, int total_soros_,
    const std::string& valorperc_)
{
    execute_feito = true;
    config_init = true;
    modelo = to_upper(modelo_);
    valorperc = valorperc_;
    perc_entrada = perc_entrada_;
    valor_inicial = valor_inicial_;
    valor_lucro = 0;
    fator_soros = 0;
    total_soros = 1;
    if (modelo == "A" || modelo == "AGRESSIVO")
        fator_soros = 0.5;
    else if (modelo == "M" || modelo == "MODERADO")
        fator_soros = 0.25;
    else if (modelo_soros())
        total_soros = total_soros_;
    // A percentage of the starting value: 100 with a factor of 0.5 gives 0.5, added to recovery
    // stakes after scaling by the payout.
    fator_valor = round2(valor_inicial * fator_soros / 100);
    count_soros = 0;
    count_win = 0;
    count_loss = 0;
    valor_recuperar = 0;
    valor_entrada = 0;
    calculo_entrada_inicial(valor_inicial);
    // Kept so that `calcValorEntrada` can tell by exact comparison whether the last stake was a
    // first entry.
    entrada_inicial = valor_entrada;
}

void sorosgale::calculo_entrada_inicial(double valor)
{
    if (valorperc == "P")
        valor_entrada = round2(valor * perc_entrada / 100);
    else
        valor_entrada = valor_inicial;
    valor_lucro = round2(valor_entrada * payout / 100);
}

// With 1 to recover, payout 80 and `fator_valor` 0.5, the stake is 1 / 80 * 100 = 1.25, plus 0.5 *
// 0.8 = 0.4, so 1.65.
void sorosgale::calculo_entrada_loss(double /*valor*/)
{
    // Divided by the payout before scaling by 100, and the payout divided by
    // 100 before it scales the extra: other orders round differently.
    valor_entrada = round2(valor_recuperar / payout * 100);
    if (fator_soros > 0)
        valor_entrada = round2(valor_entrada + fator_valor * (payout / 100));
    valor_lucro = round2(valor_entrada * payout / 100);
}

void sorosgale::calcValorEntrada(double payout_)
{
    if (!execute_feito)
        return;
    if (payout_ == 0)
        payout_ = 80;
    check_payout(payout_, false);
    payout = payout_;

    if (count_win == 0 && count_loss == 0) {
        // A recorded result of 0 raises neither counter, so the first entry is repeated here;
        // later on, a 0 matches neither branch below and the stake stays the same.
        calculo_entrada_inicial(valor_inicial);
    } else if (valor_lucro > 0) {
        // A win on a first entry of 1 at payout 80 leads to 1.8. Under "S" with `total_soros` 2, a
        // second win leads to 3.24 and a third returns to 1.
        const bool soros_step = (count_soros <= total_soros && valor_entrada == entrada_inicial)
            || (count_soros < total_soros && modelo_soros());
        if (soros_step) {
            valor_entrada = valor_entrada + valor_lucro;
            valor_lucro = round2(valor_entrada * payout / 100);
        } else {
            count_soros = 0;
            calculo_entrada_inicial(valor_inicial);
        }
        ++count_soros;
    } else if (valor_lucro < 0) {
        count_soros = 0;
        if (modelo_soros())
            calculo_entrada_inicial(valor_inicial);
        else
            calculo_entrada_loss(valor_recuperar);
    }
    execute_feito = false;
}

void sorosgale::execute(double result)
{
    execute_feito = true;
    valor_lucro = round2(result);
    if (valor_lucro > 0) {
        ++count_win;
        if (valor_recuperar > 0)
            valor_recuperar = round2(valor_recuperar - valor_lucro);
        if (valor_recuperar < 0)
            valor_recuperar = 0;
    } else if (valor_lucro < 0) {
        ++count_loss;
        // The whole stake is added, whatever the size of the negative result.
        valor_recuperar = round2(valor_recuperar + valor_entrada);
    }
}

bool sorosgale::modelo_soros() const
{
    return modelo == "S" || modelo == "SOROS";
}

} // namespace robo
