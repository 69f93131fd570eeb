/*
 * Tests a parsed configuration against a fixed table of section, option and rule, stopping at the
 * first entry that fails. first_config_fault walks the table and reports a missing section or
 * option itself; a value that is there goes to checkValue, which picks the test by rule. Both
 * paths yield a ConfigError worded like the matching Python exception, and the walk then adds the
 * section and option names.
 */
#include "config_models/ConfigChecks.h"

#include "util/Numbers.h"
#include "util/Text.h"

#include <array>
#include <cmath>
#include <initializer_list>

namespace robo {

namespace {

enum class Rule {
    Present,
    Number,
    Whole,
    Flag,
    ValorOuPorcentagem, // exact, case included
    SelectType, // compared in lower case
    Resultado,
    Modo,
};

struct Check
{
    const char* section;
    const char* option;
    Rule rule;
};

// Order matters: a file lacking both GERENCIAMENTO banca and LOGIN email reports banca. Options
// outside the table, such as MT4 local or GALE tipo, pass unchecked. The count is part of the
// type: an extra row does not compile until it is raised, while a count too high leaves trailing
// rows with null names.
constexpr std::array<Check, 36> kChecks { {
    { "GERENCIAMENTO", "banca", Rule::Number },
    { "GERENCIAMENTO", "dia", Rule::Whole },
    { "GERENCIAMENTO", "delay_1_entrada", Rule::Whole },
    { "GERENCIAMENTO", "pre_stop_loss", Rule::Flag },
    { "GERENCIAMENTO", "tipo_stop", Rule::ValorOuPorcentagem },
    { "GERENCIAMENTO", "stop_win", Rule::Number },
    { "GERENCIAMENTO", "stop_loss", Rule::Number },
    { "GERENCIAMENTO", "entrada_fixa", Rule::Flag },
    { "GERENCIAMENTO", "tipo", Rule::ValorOuPorcentagem },
    { "GERENCIAMENTO", "1_entrada", Rule::Number },
    { "MT4", "mt4", Rule::Flag },
    { "NOTICIA", "nao_op_perto", Rule::Flag },
    { "NOTICIA", "minutos_antes", Rule::Whole },
    { "NOTICIA", "minutos_depois", Rule::Whole },
    { "TENDENCIA", "nao_op_contra", Rule::Flag },
    { "TENDENCIA", "quant_de_velas", Rule::Whole },
    { "TENDENCIA", "usar_sma", Rule::Flag },
    { "TENDENCIA", "sma_velas", Rule::Whole },
    { "TENDENCIA", "usar_ema", Rule::Flag },
    { "TENDENCIA", "ema_velas", Rule::Whole },
    { "TENDENCIA", "usar_rsi", Rule::Flag },
    { "TENDENCIA", "rsi_velas", Rule::Whole },
    { "PREOP", "select_type", Rule::SelectType },
    { "PREOP", "payout_minimo", Rule::Whole },
    { "RESULTADO", "tipo", Rule::Resultado },
    { "RESULTADO", "delay", Rule::Whole },
    { "GALE", "gale", Rule::Flag },
    { "GALE", "quant_de_gales", Rule::Whole },
    { "SOROSGALE", "sorosgale", Rule::Flag },
    { "SOROSGALE", "nivel", Rule::Whole },
    { "SOROSGALE", "1_entrada", Rule::Number },
    { "SOROS", "soros", Rule::Flag },
    { "SOROS", "nivel", Rule::Whole },
    { "SOROS", "reinvestimento", Rule::Whole },
    { "LOGIN", "email", Rule::Present },
    { "LOGIN", "modo", Rule::Modo },
} };

bool isOneOf(const std::string& text, std::initializer_list<const char*> choices)
{
    for (const char* choice : choices) {
        if (text == choice) {
            return true;
        }
    }
    return false;
}

// A default argument is evaluated at the call, so the trace names the place that called this
// helper. For faults raised through notAFloat that place is inside the lambda, whichever rule
// failed.
ConfigError fault(std::string kind, std::string description, SourceLocation where = SourceLocation::current())
{
    return ConfigError { std::move(kind), std::move(description), { where } };
}

std::string quoted(const std::string& text)
{
    return "'" + text + "'";
}

// A choice outside its list is reported like a bad number, with the fixed
// text 'erro' in place of the value.
std::optional<ConfigError> checkValue(Rule rule, const std::string& value)
{
    const auto notAFloat = [](const std::string& shown) {
        return fault("ValueError", "could not convert string to float: " + quoted(shown));
    };
    switch (rule) {
    case Rule::Present:
        return std::nullopt;
    case Rule::Number: {
        // A number too large for a double would become infinite money.
        const auto number = parse_decimal(value);
        // Text that does not parse and a number that is not finite end in the same fault, which
        // quotes the value as written.
        return number && std::isfinite(*number) ? std::nullopt : std::optional(notAFloat(value));
    }
    case Rule::Whole:
        if (parse_whole(value)) {
            return std::nullopt;
        }
        return fault("ValueError", "invalid literal for int() with base 10: " + quoted(value));
    case Rule::Flag:
        // "True" and "FALSE" pass, while "1" or "yes" fail, because the lowered text must equal a
        // listed word.
        return isOneOf(to_lower(value), { "true", "false" }) ? std::nullopt : std::optional(notAFloat("erro"));
    case Rule::ValorOuPorcentagem:
        // The value is not lowered here, so "valor" fails where "Valor" passes.
        return isOneOf(value, { "Valor", "Porcentagem" }) ? std::nullopt : std::optional(notAFloat("erro"));
    case Rule::SelectType:
        // Only the value is lowered, so the listed words themselves must stay in lower case:
        // "Maior Payout" from the default text matches "maior payout".
        return isOneOf(to_lower(value), { "maior payout", "digital", "binária" }) ? std::nullopt
                                                                                  : std::optional(notAFloat("erro"));
    case Rule::Resultado:
        return isOneOf(to_lower(value), { "corretora", "taxa" }) ? std::nullopt : std::optional(notAFloat("erro"));
    case Rule::Modo:
        return isOneOf(to_lower(value), { "demo", "real" }) ? std::nullopt : std::optional(notAFloat("erro"));
    }
    // Each enumerator returns inside the switch; this line serves only a rule value outside the
    // enum.
    return std::nullopt;
}

} // namespace

std::optional<ConfigError> first_config_fault(const IniDocument& document)
{
    for (const Check& check : kChecks) {
        const auto* section = document.find(check.section);
        if (section == nullptr) {
            // The option name stays empty here, and damaged_config_line relies on that to tell a
            // missing section from a missing option.
            ConfigError error = fault("NoSectionError", "No section: " + quoted(check.section));
            error.section = check.section;
            return error;
        }
        const std::string* value = section->find(check.option);
        // Only an absent option is a NoOptionError. One that is there but empty still goes to its
        // rule, and Present accepts it.
        std::optional<ConfigError> error = value == nullptr
            ? fault("NoOptionError", "No option " + quoted(check.option) + " in section: " + quoted(check.section))
            : checkValue(check.rule, *value);
        if (error) {
            error->section = check.section;
            error->option = check.option;
            return error;
        }
    }
    return std::nullopt;
}

} // namespace robo
