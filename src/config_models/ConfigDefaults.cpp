/*
 * Supplies the default configuration as INI text and as typed records. default_config_record is
 * filled in by hand, while default_text_record parses the text and so follows changes to it by
 * itself. An option meant for both records therefore has to be added in two places. Section names
 * are upper case in the text and lower case in the records.
 */
#include "config_models/ConfigDefaults.h"

#include "config_models/IniDocument.h"
#include "util/Text.h"

#include <cstdint>

namespace robo {

// This text must parse, because default_text_record and saveconfig use its parsed document without
// testing for one. It must also satisfy each row of the check table: it replaces a rejected file,
// and would otherwise be rejected itself at the next load.
const std::string_view config_default = R"(
[LOGIN]
email = ''
modo = demo

[GERENCIAMENTO]
dia = 1
banca = 200.00
delay_1_entrada = 2
entrada_fixa = True
tipo = Porcentagem
1_entrada = 0.50
tipo_stop = Valor
stop_win = 10.00
stop_loss = 10.00
pre_stop_loss = True

[MT4]
mt4 = False
local = ./lista.txt

[NOTICIA]
nao_op_perto = True
minutos_antes = 5
minutos_depois = 5

[TENDENCIA]
nao_op_contra = True
quant_de_velas = 30
usar_sma = False
sma_velas = 20
usar_ema = False
ema_velas = 5
usar_rsi = False
rsi_velas = 14

[PREOP]
select_type = Maior Payout
payout_minimo = 50

[RESULTADO]
tipo = taxa
delay = 2

[GALE]
gale = False
quant_de_gales = 1
tipo = Porcentagem
1_entrada = 0.50
restaurar_lucro = 100

[SOROSGALE]
sorosgale = False
sorosgale2 = False
tipo = Moderado
nivel = 8
1_entrada = 0.50

[SOROS]
soros = False
nivel = 1
tipo = Porcentagem
1_entrada = 0.50
reinvestimento = 100

[MANUAL]
manual = False
tipo = Valor
entrada_valor = 1.00
entrada_win_valor = 0.00
entrada_win_prox_sinal = False
entrada_win_win_valor = 0.00
entrada_win_win_prox_sinal = False
entrada_win_loss_valor = 0.00
entrada_win_loss_prox_sinal = False
entrada_loss_valor = 0.00
entrada_loss_prox_sinal = False
entrada_loss_win_valor = 0.00
entrada_loss_win_prox_sinal = False
entrada_loss_loss_valor = 0.00
entrada_loss_loss_prox_sinal = False

)";

ConfigRecord default_config_record()
{
    using I = std::int64_t;
    ConfigRecord record;
    // The first access creates a section, and the map keeps insertion order, so the order of these
    // statements is the order of the record. Each section's reference is last used before the next
    // section is created, so no reference has to survive the growth of the record.
    auto& gerenciamento = record["gerenciamento"];
    gerenciamento["dia"] = I { 1 };
    gerenciamento["banca"] = 200.0;
    gerenciamento["delay_1_entrada"] = I { 2 };
    gerenciamento["entrada_fixa"] = true;
    gerenciamento["tipo"] = "Porcentagem";
    gerenciamento["1_entrada"] = 0.5;
    gerenciamento["tipo_stop"] = "Valor";
    gerenciamento["stop_win"] = 10.0;
    gerenciamento["stop_loss"] = 10.0;
    gerenciamento["pre_stop_loss"] = true;

    auto& noticia = record["noticia"];
    noticia["nao_op_perto"] = true;
    noticia["minutos_antes"] = I { 5 };
    noticia["minutos_depois"] = I { 5 };

    auto& tendencia = record["tendencia"];
    tendencia["nao_op_contra"] = true;
    tendencia["quant_de_velas"] = I { 30 };
    tendencia["usar_sma"] = false;
    tendencia["sma_velas"] = I { 20 };
    tendencia["usar_ema"] = false;
    tendencia["ema_velas"] = I { 5 };
    tendencia["usar_rsi"] = false;
    tendencia["rsi_velas"] = I { 14 };

    auto& preop = record["preop"];
    preop["select_type"] = "Maior Payout";
    preop["payout_minimo"] = I { 50 };

    auto& resultado = record["resultado"];
    // The capital letter is accepted after a save, since the check lowers this value before
    // comparing.
    resultado["tipo"] = "Corretora";
    resultado["delay"] = I { 5 };

    auto& gale = record["gale"];
    gale["gale"] = false;
    gale["quant_de_gales"] = I { 1 };
    gale["tipo"] = "Porcentagem";
    gale["1_entrada"] = 0.5;
    gale["restaurar_lucro"] = I { 100 };

    auto& sorosgale = record["sorosgale"];
    sorosgale["sorosgale"] = false;
    sorosgale["tipo"] = "Moderado";
    sorosgale["nivel"] = I { 8 };
    sorosgale["1_entrada"] = 0.5;

    auto& soros = record["soros"];
    soros["soros"] = false;
    soros["nivel"] = I { 1 };
    soros["tipo"] = "Porcentagem";
    soros["1_entrada"] = 0.5;
    soros["reinvestimento"] = I { 100 };

    auto& manual = record["manual"];
    manual["manual"] = false;
    manual["tipo"] = "Valor";
    manual["entrada_valor"] = 1.0;
    // Each step adds two options: "win_loss" gives entrada_win_loss_valor and
    // entrada_win_loss_prox_sinal. The six steps make twelve, with the same names and order as in
    // the text's MANUAL section.
    for (const char* step : { "win", "win_win", "win_loss", "loss", "loss_win", "loss_loss" }) {
        manual[std::string("entrada_") + step + "_valor"] = 0.0;
        manual[std::string("entrada_") + step + "_prox_sinal"] = false;
    }

    auto& login = record["login"];
    login["email"] = "";
    login["modo"] = "demo";
    return record;
}

const ConfigRecord& default_text_record()
{
    // Built on the first call and kept until the program ends. The language runs this
    // initialisation once even when several threads arrive together, and the record is constant
    // afterwards.
    static const ConfigRecord record = [] {
        ConfigRecord typed;
        const auto parsed = parse_ini(config_default);
        for (const auto& [section, options] : *parsed.document) {
            auto& target = typed[to_lower(section)];
            for (const auto& [name, text] : options) {
                // The kinds follow from the spelling: "200.00" becomes a real, "30" a whole
                // number, "True" a flag and '' an empty string.
                target[name] = ConfigValue::from_text(text);
            }
        }
        return typed;
    }();
    return record;
}

} // namespace robo
