/*
 * Works out how much money a signal's next order stakes and how that step is described.
 * entry_amount asks the configured model for an amount, puts it to the pre-stop-loss test, then
 * raises it to the broker's minimum; a step stopped by either of the first two places no order.
 * The gale model and a signal's own manual tree live on its record, while the soros and sorosgale
 * models and a shared manual tree live in the robot state, serve several signals and are used
 * under the state's lock. step_text reads the progress back, so it belongs after entry_amount.
 */
#include "robot/execution/EntryAmount.h"

#include "gerenciamento/MartinGale.h"
#include "globais/Globais.h"
#include "globais/GlobalConfig.h"
#include "robot/execution/BrokerExtras.h"
#include "robot/execution/ExecutionConfig.h"
#include "robot/execution/OverlapLock.h"
#include "util/Text.h"

#include <mutex>
#include <stdexcept>

namespace robo::execution {

namespace {

int recordPayout(SignalJob& job)
{
    // Takes the state's lock itself, so the callers here fetch the payout outside their own locked
    // blocks.
    const std::lock_guard guard(globais().lock);
    if (!job.record().payout) {
        throw std::runtime_error("signal record has no payout");
    }
    return *job.record().payout;
}

// The run's shared manual tree when it shares amounts across signals; the
// caller holds the robot state's lock.
std::shared_ptr<GerenManual> sharedManualLocked()
{
    // A tree without cancelar_sinais_prox counts as not shared: the result is null and callers
    // fall back on the record's own tree.
    const auto& shared = globais().manual_obj;
    return shared && shared->cancelar_sinais_prox ? shared : nullptr;
}

// Sequential models trade one signal at a time: the MT4 layout marks the
// lock again, then pending signals up to this step's expiry are cancelled.
void claimSequence(SignalJob& job, bool take_holder)
{
    // Callers have released the state's lock before they get here, and have already read their
    // amount from the model.
    if (job.layout().overlap_lock) {
        set_after_amount(job.number(), take_holder);
    }
    job.cancel_overlapping();
}

// The steps run from 0 to quant_de_gales inclusive: with 2 configured, Gale values 0, 1 and 2 give
// an amount and 3 gives none.
std::optional<Number> galeAmount(SignalJob& job)
{
    const int quant = option_int("gale", "quant_de_gales");
    Globais& state = globais();
    std::shared_ptr<MartinGale> gale;
    {
        const std::lock_guard guard(state.lock);
        if (job.record().Gale > quant) {
            return std::nullopt;
        }
        gale = job.record().gale_obj;
    }
    // The model is built on the signal's first step and kept on the record, so later steps
    // continue from the payout, entry and options read then, even if the configuration has changed
    // since.
    if (!gale) {
        const Number entrada = amount_by_tipo("gale", option_number("gale", "1_entrada"));
        gale = std::make_shared<MartinGale>(
            recordPayout(job), entrada.as_double(), quant, option_int("gale", "restaurar_lucro"));
        const std::lock_guard guard(state.lock);
        job.record().gale_obj = gale;
    }
    return Number(gale->valor_atual());
}

std::optional<Number> sorosAmount(SignalJob& job)
{
    Globais& state = globais();
    const int nivel = option_int("soros", "nivel");
    // The level is counted for the whole run, not per signal, so passing it stops this step
    // whichever signal raised it.
    if (state.soros_nivel_atual.load() > nivel) {
        return std::nullopt;
    }
    const Number entrada = amount_by_tipo("soros", option_number("soros", "1_entrada"));
    const int reinvestimento = option_int("soros", "reinvestimento");
    const int payout = recordPayout(job);
    double amount = 0;
    {
        const std::lock_guard guard(state.lock);
        // Only an unconfigured model takes the entry and payout; once config_init is set, the
        // values read above are left unused and the model's current amount stands.
        if (!state.soros_obj->config_init) {
            state.soros_obj->config_ini(payout, entrada.as_double(), nivel, reinvestimento);
        }
        amount = state.soros_obj->valor_atual();
    }
    claimSequence(job, true);
    return Number(amount);
}

std::optional<Number> sorosgaleAmount(SignalJob& job)
{
    Globais& state = globais();
    const int nivel = option_int("sorosgale", "nivel");
    {
        const std::lock_guard guard(state.lock);
        // Here the level is the record's own, and it is tested before the payout is needed, so a
        // signal past its last level ends without touching the run model.
        if (job.record().SorosGale > nivel) {
            return std::nullopt;
        }
    }
    const double banca = option_double("gerenciamento", "banca");
    const double entrada = option_double("sorosgale", "1_entrada");
    const std::string tipo = option_text("sorosgale", "tipo");
    const int payout = recordPayout(job);
    double amount = 0;
    {
        // The entry is computed and read in one step: another worker's use of
        // the run model must not come in between.
        const std::lock_guard guard(state.lock);
        // The model receives the raw entry together with its tipo, so no amount_by_tipo conversion
        // is made on this path.
        if (!state.sorosgale_obj->config_init) {
            state.sorosgale_obj->config_ini(banca, entrada, tipo);
        }
        state.sorosgale_obj->calcValorEntrada(payout);
        amount = state.sorosgale_obj->valor_entrada;
    }
    claimSequence(job, false);
    return Number(amount);
}

// No level is tested here: nivel is handed to the model when it is configured, so this function
// itself never returns empty.
std::optional<Number> sorosgale2Amount(SignalJob& job)
{
    Globais& state = globais();
    const double banca = option_double("gerenciamento", "banca");
    const double entrada = option_double("sorosgale", "1_entrada");
    const int nivel = option_int("sorosgale", "nivel");
    const int payout = recordPayout(job);
    double amount = 0;
    {
        const std::lock_guard guard(state.lock);
        if (!state.sorosgale2_obj->config_init) {
            state.sorosgale2_obj->config_ini(banca, entrada, nivel, payout);
        }
        // The payout is passed on at every step, because the model outlives the signal and the
        // next one may pay differently. The amount is read only after that.
        state.sorosgale2_obj->payout_att(payout);
        amount = state.sorosgale2_obj->valor_entrada;
    }
    claimSequence(job, false);
    return Number(amount);
}

std::optional<Number> manualAmount(SignalJob& job)
{
    Globais& state = globais();
    std::shared_ptr<GerenManual> shared;
    double value = 0;
    {
        const std::lock_guard guard(state.lock);
        shared = sharedManualLocked();
        // Without a shared tree the record gets its own on first use and keeps it; step_text later
        // depends on finding it there.
        if (!shared && !job.record().manual_obj) {
            job.record().manual_obj = std::make_shared<GerenManual>(manual_section_source());
        }
        value = (shared ? shared : job.record().manual_obj)->valor_atual();
    }
    const Number amount = amount_by_tipo("manual", Number(value));
    // A signal's own tree does not depend on other signals' results, so only the shared one claims
    // the sequence.
    if (shared) {
        claimSequence(job, false);
    }
    return amount;
}

std::optional<Number> modelAmount(SignalJob& job)
{
    switch (modelo_escolhido()) {
    case Modelo::EntradaFixa:
        return amount_by_tipo("gerenciamento", option_number("gerenciamento", "1_entrada"));
    case Modelo::Gale:
        return galeAmount(job);
    case Modelo::Soros:
        return sorosAmount(job);
    case Modelo::SorosGale:
        return sorosgaleAmount(job);
    case Modelo::SorosGale2:
        return sorosgale2Amount(job);
    case Modelo::Manual:
        return manualAmount(job);
    case Modelo::Nenhum:
        break;
    }
    return std::nullopt;
}

bool preStopLossFires(SignalJob& job, const Number& amount)
{
    if (!option_on("gerenciamento", "pre_stop_loss")) {
        return false;
    }
    Globais& state = globais();
    // Asks whether losing this whole entry would bring ganho to the stop-loss level or below. With
    // ganho -10 and a level of -15, an entry of 5 fires and 4.99 does not; nothing is rounded
    // here.
    if (state.ganho.get().as_double() - amount.as_double() > state.stop_loss_valor.get().as_double()) {
        return false;
    }
    // The run-wide flag is raised only while the job is current, but the signal is cancelled
    // either way.
    if (job.current()) {
        state.pre_stop_loss = true;
    }
    if (job.layout().mt4) {
        job.log(job.numero() + "Par: " + job.par() + " | Valor: $" + amount.str() + ".");
    }
    job.cancel("PRE STOP LOSS");
    return true;
}

} // namespace

std::optional<Number> entry_amount(SignalJob& job)
{
    std::optional<Number> amount = modelAmount(job);
    if (!amount || preStopLossFires(job, *amount)) {
        return std::nullopt;
    }
    // The raise applies to this order only; the model is not told of it. With a minimum of 2, an
    // amount of 1.5 becomes 2, and exactly 2 passes unchanged without the log line.
    const int minimum = job.extras().minimum_amount();
    if (minimum > amount->as_double()) {
        amount = Number(minimum);
        job.log(
            job.numero() + "Valor de entrada é menor que o minimo: $" + amount->str() + ". | Entrando Com o Minimo.");
    }
    return amount;
}

std::string manual_step_text(const std::string& valor_atual_key)
{
    std::vector<std::string> parts = split(to_upper(valor_atual_key), "_");
    std::string sit = "Entrada";
    std::size_t first = 0;
    // The leading ENTRADA is dropped because the text already starts with it; a key that lacks it
    // keeps every part, so "loss" gives "Entrada - Loss".
    if (!parts.empty() && parts[0] == "ENTRADA") {
        first = 1;
    }
    for (std::size_t i = first; i < parts.size(); ++i) {
        std::string word = to_lower(parts[i]);
        // An empty part must skip this, since substr(1) on an empty string throws.
        if (!word.empty()) {
            word = to_upper(word.substr(0, 1)) + word.substr(1);
        }
        sit += " - " + word;
    }
    return sit != "Entrada" ? sit : "1° Entrada";
}

std::string step_text(SignalJob& job)
{
    Globais& state = globais();
    // Step 0 is the first entry, so numbering starts with the first repeat.
    const auto numbered = [](const char* name, int step) {
        return step == 0 ? std::string("1° Entrada") : std::string(name) + ": " + std::to_string(step);
    };
    // The model is looked up afresh, so the text follows the configuration at this moment, not the
    // one entry_amount saw.
    switch (modelo_escolhido()) {
    case Modelo::EntradaFixa:
        return "1° Entrada";
    case Modelo::Gale: {
        const std::lock_guard guard(state.lock);
        return numbered("Gale", job.record().Gale);
    }
    case Modelo::Soros:
        return numbered("Soros", state.soros_nivel_atual.load());
    case Modelo::SorosGale: {
        const std::lock_guard guard(state.lock);
        return numbered("SorosGale", job.record().SorosGale);
    }
    case Modelo::SorosGale2: {
        const std::lock_guard guard(state.lock);
        return state.sorosgale2_obj->situacao;
    }
    case Modelo::Manual: {
        const std::lock_guard guard(state.lock);
        const auto shared = sharedManualLocked();
        const auto& model = shared ? shared : job.record().manual_obj;
        if (!model) {
            throw std::runtime_error("manual model switched on after the entry amount was taken");
        }
        return manual_step_text(model->valor_atual_key);
    }
    case Modelo::Nenhum:
        break;
    }
    return "";
}

} // namespace robo::execution
