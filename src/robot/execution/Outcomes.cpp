/*
 * Turns the result read for one order into the end of that step. settle() writes the message and
 * status, then hands wins, losses and draws to win(), loss() or draw(), which branch on
 * modelo_escolhido(), move that model's counters or money state, and answer whether the worker
 * stops or enters again. The soros, sorosgale, sorosgale2 and shared manual objects in globais()
 * serve several workers, so calls into them run under its lock, while the martingale step and
 * object are kept in the signal's record.
 */
#include "robot/execution/Outcomes.h"

#include "gerenciamento/MartinGale.h"
#include "globais/Globais.h"
#include "robot/execution/ExecutionConfig.h"

#include <mutex>
#include <stdexcept>

namespace robo::execution {

namespace {

std::string profitText(const Resultado& resultado)
{
    return resultado.profit ? resultado.profit->str() : "None";
}

// A missing profit counts as 0, so the models still get a number where the log shows None.
double profitOf(const Resultado& resultado)
{
    return resultado.profit ? resultado.profit->as_double() : 0;
}

StepEnd closed(SignalJob& job)
{
    job.close();
    return StepEnd::Done;
}

// The manual tree the signal trades on. A configuration saved mid-run can
// switch to the manual model after the amount was taken; the signal then
// has no tree, which ends it as an error rather than a crash.
std::shared_ptr<GerenManual> manualModel(SignalJob& job)
{
    Globais& state = globais();
    const std::lock_guard guard(state.lock);
    // A shared tree with cancelar_sinais_prox set comes before the signal's own. The pointer
    // handed back is a shared owner, so the tree outlives the lock even if the global one is
    // replaced meanwhile.
    if (state.manual_obj && state.manual_obj->cancelar_sinais_prox) {
        return state.manual_obj;
    }
    if (!job.record().manual_obj) {
        throw std::runtime_error("manual model switched on after the entry amount was taken");
    }
    return job.record().manual_obj;
}

// Calls into a run model shared by all workers, one call at a time.
template <typename F> auto withModels(F&& call)
{
    const std::lock_guard guard(globais().lock);
    return call(globais());
}

StepEnd win(SignalJob& job, const Resultado& resultado)
{
    switch (modelo_escolhido()) {
    case Modelo::Gale:
    case Modelo::EntradaFixa:
        job.close();
        job.count_win();
        return StepEnd::Done;
    case Modelo::Soros: {
        withModels([](Globais& s) { return s.soros_obj->win(); });
        // Without job.current() the shared level is only read, with this win added for the test.
        // With nivel 2, the first two wins give levels 1 and 2 and close uncounted; the third
        // gives 3, is counted, and puts the level back to 0.
        const int level = job.current() ? ++globais().soros_nivel_atual : globais().soros_nivel_atual.load() + 1;
        if (level > option_int("soros", "nivel")) {
            job.count_win();
            if (job.current()) {
                globais().soros_nivel_atual = 0;
            }
            withModels([](Globais& s) { return s.soros_obj->loss(); });
        }
        return closed(job);
    }
    case Modelo::SorosGale:
        withModels([&](Globais& s) {
            s.sorosgale_obj->execute(profitOf(resultado));
            return 0;
        });
        job.close();
        job.count_win();
        return StepEnd::Done;
    case Modelo::SorosGale2:
        withModels([&](Globais& s) { return s.sorosgale2_obj->execute(profitOf(resultado)); });
        job.close();
        job.count_win();
        return StepEnd::Done;
    case Modelo::Manual: {
        const auto model = manualModel(job);
        // The tree itself decides: false from win() means its chain is not finished, so the signal
        // stays open and uncounted for a further step.
        if (!withModels([&](Globais&) { return model->win(); })) {
            return StepEnd::Further;
        }
        job.count_win();
        return closed(job);
    }
    case Modelo::Nenhum:
        break;
    }
    return StepEnd::Done;
}

// A martingale loss or draw past the configured steps, or with none
// configured, closes the signal as a loss: left open it would stay uncounted
// and look pending until the run stops.
StepEnd galeLimit(SignalJob& job)
{
    job.count_hit();
    return closed(job);
}

StepEnd loss(SignalJob& job, const Resultado& resultado)
{
    Globais& state = globais();
    switch (modelo_escolhido()) {
    case Modelo::EntradaFixa:
        job.count_hit();
        return closed(job);
    case Modelo::Gale: {
        std::shared_ptr<MartinGale> gale;
        int step = 0;
        {
            const std::lock_guard guard(state.lock);
            // The step is raised and the model pointer copied in one locked block. With
            // quant_de_gales 2, losses 1 and 2 lead to a further step and loss 3 closes the signal
            // as a hit.
            step = ++job.record().Gale;
            gale = job.record().gale_obj;
        }
        const int quant = option_int("gale", "quant_de_gales");
        if (quant == 0 || step > quant) {
            return galeLimit(job);
        }
        // Tested after the limit, so a missing martingale object matters only when another entry
        // is due.
        if (!gale) {
            throw std::runtime_error("martingale switched on after the entry amount was taken");
        }
        gale->loss();
        return StepEnd::Further;
    }
    case Modelo::Soros:
        if (job.current()) {
            state.soros_nivel_atual = 0;
        }
        withModels([](Globais& s) { return s.soros_obj->loss(); });
        job.count_hit();
        return closed(job);
    case Modelo::SorosGale: {
        int step = 0;
        {
            const std::lock_guard guard(state.lock);
            step = ++job.record().SorosGale;
        }
        // The model is fed this loss before the limit is tested, so it also sees the last one.
        // With nivel 2, steps 1 and 2 continue and step 3 is counted and closed.
        withModels([&](Globais& s) {
            s.sorosgale_obj->execute(profitOf(resultado));
            return 0;
        });
        if (step <= option_int("sorosgale", "nivel")) {
            return StepEnd::Further;
        }
        job.count_hit();
        return closed(job);
    }
    case Modelo::SorosGale2:
        withModels([&](Globais& s) { return s.sorosgale2_obj->execute(profitOf(resultado)); });
        job.close();
        job.count_hit();
        return StepEnd::Done;
    case Modelo::Manual: {
        const auto model = manualModel(job);
        if (!withModels([&](Globais&) { return model->loss(); })) {
            return StepEnd::Further;
        }
        job.close();
        job.count_hit();
        return StepEnd::Done;
    }
    case Modelo::Nenhum:
        break;
    }
    return StepEnd::Done;
}

// A draw moves no model: soros and both sorosgale variants close uncounted, while the fixed entry
// counts it as a hit.
StepEnd draw(SignalJob& job)
{
    switch (modelo_escolhido()) {
    case Modelo::EntradaFixa:
        job.count_hit();
        return closed(job);
    case Modelo::Gale: {
        int step = 0;
        {
            const std::lock_guard guard(globais().lock);
            // The step is read, not raised, so a draw uses up no martingale step: with Gale at 1
            // and a limit of 2 the worker enters again, still at 1.
            step = job.record().Gale;
        }
        const int quant = option_int("gale", "quant_de_gales");
        return quant == 0 || step > quant ? galeLimit(job) : StepEnd::Further;
    }
    case Modelo::Soros:
    case Modelo::SorosGale:
    case Modelo::SorosGale2:
        return closed(job);
    case Modelo::Manual:
        if (job.layout().manual_draw_closes) {
            return closed(job);
        }
        return StepEnd::FurtherThenClose;
    case Modelo::Nenhum:
        break;
    }
    return StepEnd::Done;
}

} // namespace

StepEnd settle(SignalJob& job, const Resultado& resultado, const std::string& situacao)
{
    const std::string head = job.numero() + situacao;
    if (resultado.result == "win") {
        job.log(head + " | Resultado Win | Lucro: " + profitText(resultado));
        job.status("Win " + situacao + ".");
        return win(job, resultado);
    }
    if (resultado.result == "loss") {
        job.log(head + " | Resultado Loss | Lucro: " + profitText(resultado));
        job.status("Loss " + situacao + ".");
        return loss(job, resultado);
    }
    if (resultado.result == "equal") {
        job.log(head + " | Resultado Equal | Lucro: " + profitText(resultado));
        job.status("Equal " + situacao + ".");
        return draw(job);
    }
    // An error closes the signal without a win or hit being counted and without moving a model.
    if (resultado.result == "erro") {
        job.log(head + " | Erro Resultado");
        job.status("Erro Resultado " + situacao + ".");
        return closed(job);
    }
    // A result text outside the four above ends the step with no message and leaves the signal
    // open.
    return StepEnd::Done;
}

} // namespace robo::execution
