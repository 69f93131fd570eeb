#pragma once

#include <string>

namespace robo {

// Run-wide model joining a soros step after a win from the first entry and a
// recovery entry after a loss (model "S": back to the first entry). Its state
// carries from signal to signal; the owner serialises the calls, and a
// `calcValorEntrada` followed by the read of `valor_entrada` must not
// interleave with another worker's use.
class sorosgale
{
public:
    sorosgale() = default;

    // `modelo` is matched upper-cased: "A"/"AGRESSIVO", "M"/"MODERADO",
    // "S"/"SOROS"; any other text is the conservative model. With `valorperc`
    // "P" the first entry is `perc_entrada` percent of `valor_inicial`,
    // otherwise `valor_inicial` itself.
    void config_ini(double valor_inicial, double perc_entrada, const std::string& modelo = "C", int total_soros = 1,
        const std::string& valorperc = "P");
    // Computes `valor_entrada` from the last recorded result; ignored unless a
    // result or a configuration was recorded since the last call. A payout of
    // 0 counts as 80; a negative or non-finite one throws MoneyManagementError
    // and changes nothing.
    void calcValorEntrada(double payout);
    // Records the profit of a finished entry (negative for a loss).
    void execute(double result = 0);
    void calculo_entrada_inicial(double valor);
    void calculo_entrada_loss(double valor);

    bool config_init = false;
    double payout = 80;
    std::string modelo = "A";
    double perc_entrada = 1;
    double valor_lucro = 0;
    int count_soros = 0;
    int count_win = 0;
    int count_loss = 0;
    double valor_entrada = 0;
    double valor_recuperar = 0;
    bool execute_feito = true;
    double entrada_inicial = 0;

    // Meaningful once `config_ini` has run.
    double valor_inicial = 0;
    std::string valorperc = "P";
    int total_soros = 1;
    double fator_soros = 0;
    double fator_valor = 0;

private:
    bool modelo_soros() const;
};

} // namespace robo
