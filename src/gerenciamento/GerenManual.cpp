/*
 * Walks a tree of amounts whose current node is spelled out in valor_atual_key. win and loss
 * append a suffix to that key and decide whether the signal ends; valor_atual then looks up the
 * node's amount, or returns to the base node when there is none. Nothing from the configuration is
 * kept between calls except the cancelar_sinais_prox flag.
 */
#include "gerenciamento/GerenManual.h"

#include "gerenciamento/MoneyManagementError.h"
#include "util/Numbers.h"

#include <optional>
#include <utility>

namespace robo {

namespace {

// The result points into secao, so it is valid only while the caller keeps that section alive and
// unchanged.
const ManualOptionValue* find_option(const ManualSection& secao, const std::string& nome)
{
    for (const ManualOption& opcao : secao)
        if (opcao.name == nome)
            return &opcao.value;
    return nullptr;
}

// A flag counts as 1 or 0, as it does in arithmetic; a text is no amount.
double amount_of(const ManualOptionValue& valor, const std::string& nome)
{
    struct Visitor
    {
        const std::string& nome;
        double operator()(bool flag) const { return flag ? 1.0 : 0.0; }
        double operator()(std::int64_t whole) const { return static_cast<double>(whole); }
        double operator()(double real) const { return real; }
        double operator()(const std::string&) const { throw MoneyManagementError("opção sem valor numérico: " + nome); }
    };
    // Rounding happens here, so the comparisons with 0 see the rounded amount: 0.001 counts as no
    // amount if round2 keeps two decimals.
    return round2(std::visit(Visitor { nome }, valor));
}

// A next-signal option that is not a flag counts by its truth value.
bool truth_of(const ManualOptionValue& valor)
{
    struct Visitor
    {
        bool operator()(bool flag) const { return flag; }
        bool operator()(std::int64_t whole) const { return whole != 0; }
        bool operator()(double real) const { return real != 0; }
        bool operator()(const std::string& text) const { return !text.empty(); }
    };
    return std::visit(Visitor {}, valor);
}

// The node's rounded amount, or none when the option is missing or rounds to 0.
std::optional<double> node_amount(const ManualSection& secao, const std::string& node)
{
    const std::string nome = node + "_valor";
    const ManualOptionValue* valor = find_option(secao, nome);
    if (valor == nullptr)
        return std::nullopt;
    // A text value throws here and is not treated as a missing amount.
    const double amount = amount_of(*valor, nome);
    if (amount == 0)
        return std::nullopt;
    return amount;
}

} // namespace

GerenManual::GerenManual(ManualSectionSource secao)
    : m_secao(std::move(secao))
{
    cancelar_sinais_prox_att();
}

double GerenManual::valor_atual()
{
    // One local copy serves both lookups, so they see the same configuration and the pointers into
    // it stay valid.
    const ManualSection secao = m_secao();
    if (const std::optional<double> amount = node_amount(secao, valor_atual_key))
        return *amount;
    // The key is reset before the base option is read, so the state is back at the base even if
    // that lookup throws.
    valor_atual_key = valor_atual_key_base;
    const std::string nome = valor_atual_key_base + "_valor";
    const ManualOptionValue* base = find_option(secao, nome);
    if (base == nullptr)
        throw MoneyManagementError("opção inexistente: " + nome);
    // Unlike other nodes, the base may return 0.
    return amount_of(*base, nome);
}

bool GerenManual::win()
{
    return avancar("_win");
}

bool GerenManual::loss()
{
    return avancar("_loss");
}

bool GerenManual::avancar(std::string_view sufixo)
{
    const ManualSection secao = m_secao();
    valor_atual_key += sufixo;
    const ManualOptionValue* flag = find_option(secao, valor_atual_key + "_prox_sinal");
    // A node without a flag waits for the next signal. After a loss at "entrada", the option
    // "entrada_loss_prox_sinal" decides; if it is false and "entrada_loss_valor" is 5, the result
    // is false and trading continues at once.
    prox_sinal = flag == nullptr || truth_of(*flag);
    // Without an amount there is nothing to trade at this node, so the signal ends whatever the
    // flag says. The key stays on the node until valor_atual resets it.
    if (!node_amount(secao, valor_atual_key))
        prox_sinal = true;
    return prox_sinal;
}

void GerenManual::cancelar_sinais_prox_att()
{
    // One true next-signal option on any node is enough; this loop only raises the flag and never
    // clears it.
    for (const ManualOption& opcao : m_secao())
        if (opcao.name.find("_prox_sinal") != std::string::npos && truth_of(opcao.value))
            cancelar_sinais_prox = true;
}

} // namespace robo
