#pragma once

#include "gerenciamento/ManualSection.h"

#include <string>
#include <string_view>

namespace robo {

// The user's decision tree of amounts: a base amount, one after a win or a
// loss, one for each two-result path. The state is the node name, "entrada"
// plus one "_win"/"_loss" per result; amounts and next-signal flags are read
// from the configuration at every call. A signal's own object belongs to its
// worker; the run's shared one is serialised by its owner.
class GerenManual
{
public:
    explicit GerenManual(ManualSectionSource secao);

    // Rounded amount of the current node; a node without an amount sends the
    // state back to the base, whose amount is returned as it is. Throws
    // MoneyManagementError when the base option is missing or an amount is
    // not a number.
    double valor_atual();
    // Move to the child node; true when the signal ends and the new node's
    // amount waits for the next signal, false to trade again at once.
    bool win();
    bool loss();
    void cancelar_sinais_prox_att();

    std::string valor_atual_key = "entrada";
    std::string valor_atual_key_base = "entrada";
    bool prox_sinal = false;
    bool cancelar_sinais_prox = false;

private:
    bool avancar(std::string_view sufixo);

    ManualSectionSource m_secao;
};

} // namespace robo
