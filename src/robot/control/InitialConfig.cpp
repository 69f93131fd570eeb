/*
 * Sets up the money side of a run and previews its entries in the log. initial_config gets the
 * balance through start_step, which reconnects and retries, then resets the counters, derives the
 * stop levels and logs the lines of preview_money_management. That function picks one model from
 * the configuration and plays made-up results through it at the preview payout. The Gale preview
 * uses an object of its own, while the Soros and SorosGale previews work on the model objects in
 * the global state and hold its lock, since workers share them.
 */
#include "robot/control/InitialConfig.h"

#include "brokercon/BrokerSession.h"
#include "gerenciamento/MartinGale.h"
#include "globais/Globais.h"
#include "robot/RunLog.h"
#include "robot/control/RobotControl.h"
#include "util/Clock.h"
#include "util/Numbers.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <stdexcept>

namespace robo {

namespace {

std::string upper(std::string text)
{
    // The lambda takes unsigned char because toupper is undefined for negative values, which a
    // plain char can hold for accented text.
    std::transform(
        text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

bool isValor(const std::string& tipo)
{
    return upper(tipo) == "VALOR";
}

std::string row(std::string_view model, const std::string& label, double amount)
{
    return std::string(model) + ": " + label + " - " + py_repr(amount) + ".";
}

std::string levelLabel(std::string_view prefix, std::int64_t level)
{
    // Level 0 is the first entry whatever the model; level 2 with the prefix "Gale: " gives "Gale:
    // 2".
    return level == 0 ? std::string("1° Entrada") : std::string(prefix) + std::to_string(level);
}

void previewGale(const RunConfig& c, std::vector<std::string>& out)
{
    out.push_back("Gale: Restaurar Lucro - " + c.text("gale", "restaurar_lucro") + "%.");
    out.push_back("Gale: Nivel - " + c.text("gale", "quant_de_gales") + ".");
    out.push_back("Gale: Payout 87.");
    const std::int64_t niveis = c.whole("gale", "quant_de_gales");
    MartinGale preview(kPreviewPayout, first_entry_amount(c, "gale").as_double(), static_cast<int>(niveis),
        static_cast<int>(c.whole("gale", "restaurar_lucro")));
    // Each row is read before the loss that leads to the next one. With 2 gales there are three
    // rows: "1° Entrada", "Gale: 1" and "Gale: 2".
    for (std::int64_t i = 0; i <= niveis; ++i) {
        out.push_back(row("Gale", levelLabel("Gale: ", i), preview.valor_atual()));
        preview.loss();
    }
}

void previewSoros(const RunConfig& c, Globais& state, std::vector<std::string>& out)
{
    out.push_back("Soros: Restaurar Lucro - " + c.text("soros", "reinvestimento") + "%.");
    out.push_back("Soros: Nivel - " + c.text("soros", "nivel") + ".");
    out.push_back("Soros: Payout 87.");
    const std::int64_t nivel = c.whole("soros", "nivel");
    const double first = first_entry_amount(c, "soros").as_double();
    // Held through the whole simulation, because both the model and the level counter are shared
    // state.
    const std::lock_guard guard(state.lock);
    Soros& soros = *state.soros_obj;
    soros.config_ini(
        kPreviewPayout, first, static_cast<int>(nivel), static_cast<int>(c.whole("soros", "reinvestimento")));
    for (std::int64_t i = 0; i <= nivel; ++i) {
        out.push_back(row("Soros", levelLabel("Soros: ", state.soros_nivel_atual.load()), soros.valor_atual()));
        soros.win();
        // Starting from 0 with nivel 2, the rows show levels 0, 1 and 2; the third win takes the
        // counter to 3, past the limit, so it returns to 0 and the model is given a loss. The
        // preview thus leaves the counter where it began.
        if (++state.soros_nivel_atual > nivel) {
            state.soros_nivel_atual = 0;
            soros.loss();
        }
    }
}

void previewSorosgale(const RunConfig& c, Globais& state, std::vector<std::string>& out)
{
    const std::int64_t nivel = c.whole("sorosgale", "nivel");
    const std::lock_guard guard(state.lock);
    sorosgale& model = *state.sorosgale_obj;
    model.config_ini(c.real("gerenciamento", "banca"), c.real("sorosgale", "1_entrada"), c.text("sorosgale", "tipo"));
    out.push_back("SorosGale: 1° Entrada - " + c.text("sorosgale", "1_entrada") + "%.");
    out.push_back("SorosGale: Nivel - " + c.text("sorosgale", "nivel") + ".");
    out.push_back("SorosGale: Modelo - " + c.text("sorosgale", "tipo") + ".");
    out.push_back("SorosGale: Payout 87.");
    for (std::int64_t i = 0; i <= nivel; ++i) {
        // Has to run before the row is built, which reads the valor_entrada worked out here. The
        // same amount is then booked as lost, so the next pass computes its entry on top of that
        // loss.
        model.calcValorEntrada(kPreviewPayout);
        out.push_back(row("SorosGale", levelLabel("SorosGale: ", i), model.valor_entrada));
        model.execute(-model.valor_entrada);
    }
    // The simulated losses must not carry into the run: the first worker
    // configures the model again with the signal's real payout.
    model.config_init = false;
}

void previewSorosgale2(const RunConfig& c, Globais& state, std::vector<std::string>& out)
{
    const std::lock_guard guard(state.lock);
    sorosgalev3& model = *state.sorosgale2_obj;
    model.config_ini(c.real("gerenciamento", "banca"), c.real("sorosgale", "1_entrada"),
        static_cast<int>(c.whole("sorosgale", "nivel")), kPreviewPayout);
    out.push_back("SorosGale: Nivel - " + std::to_string(model.nivel) + ".");
    out.push_back("SorosGale: Modelo - " + c.text("sorosgale", "tipo") + ".");
    out.push_back("SorosGale: Payout 87.");
    // Level 0 is a single lost entry. Each later level has two entries, "Entrada", which wins, and
    // "SG", which loses, so a nivel of 2 gives five rows: the first entry, Entrada 1, SG 1,
    // Entrada 2 and SG 2.
    for (int k = 0; k <= model.nivel; ++k) {
        if (k == 0) {
            out.push_back(row("SorosGale", "1° Entrada", model.valor_entrada));
            model.execute(model.valor_entrada * -1);
            continue;
        }
        const std::string level = std::to_string(k);
        out.push_back(row("SorosGale", "SorosGale: Entrada " + level, model.valor_entrada));
        // A win is booked as its profit, a loss as the whole stake: 10.00 at payout 87 gives 8.70.
        // Dividing by 100.0 matters, as the integer division 87 / 100 would be 0.
        model.execute(model.valor_entrada * (kPreviewPayout / 100.0));
        out.push_back(row("SorosGale", "SorosGale: SG " + level, model.valor_entrada));
        model.execute(model.valor_entrada * -1);
    }
    // Unset for the same reason as in previewSorosgale: the model has just been through simulated
    // results.
    model.config_init = false;
}

} // namespace

std::string start_step_retry_line(std::string_view name, int next_try)
{
    return "Sem Resposta Da Corretora Em: " + std::string(name) + ". Reconectando (Tentativa "
        + std::to_string(next_try) + " De " + std::to_string(kStartStepTries) + ").";
}

std::string start_step_failure_line(std::string_view name)
{
    return "Sem Resposta Da Corretora Em: " + std::string(name) + ", Após " + std::to_string(kStartStepTries)
        + " Tentativas.";
}

void start_step(
    BrokerSession& corretora, RunReporter& reporter, std::string_view name, const std::function<bool()>& step)
{
    for (int tries = 1;; ++tries) {
        try {
            if (step()) {
                return;
            }
            // No answer: asked again, on a new connection when this one went down.
            if (tries == kStartStepTries) {
                throw RunStepFailure("the broker did not answer the start step " + std::to_string(tries) + " times",
                    start_step_failure_line(name));
            }
        } catch (const RunStepFailure&) {
            // Passes on at once a RunStepFailure raised by the step itself, even on an early try
            // with the connection down, where the handler below would allow another try.
            throw;
        } catch (const std::exception&) {
            // An error the broker gave on a live connection would be given again.
            if (tries == kStartStepTries || corretora.corretora().check_connect()) {
                throw;
            }
        }
        // Reached only while a try is left, after a missing answer or an error on a lost
        // connection. The number is that of the coming try, so the log shows 2 and then 3.
        log(reporter, start_step_retry_line(name, tries + 1));
        // The first reconnect follows the drop at once; a later one waits out the pause
        // inside which the session would answer "not logged" without trying.
        if (tries > 1 || corretora.corretora().check_connect()) {
            Clock::instance().sleep_for(BrokerSession::kReconnectPause);
        }
        try {
            corretora.checar_login();
        } catch (const std::exception&) {
            // The session has logged it; the next try of the step says what it met.
        }
    }
}

Number first_entry_amount(const RunConfig& config, std::string_view section)
{
    if (isValor(config.text(section, "tipo"))) {
        return config.number(section, "1_entrada");
    }
    // The percentage is taken of the configured banca, not of the broker's balance: 2 with a banca
    // of 1000 gives 20.00. An amount in money is returned above just as configured, without
    // rounding.
    return Number(round2(config.real(section, "1_entrada") * config.real("gerenciamento", "banca") / 100));
}

std::vector<std::string> preview_money_management(const RunConfig& c)
{
    std::vector<std::string> out;
    Globais& state = globais();
    // The order is the precedence: when several flags are set, the first one tested wins. With
    // none set the preview is empty, and the manual model gets a line without amounts.
    if (c.flag("gerenciamento", "entrada_fixa")) {
        out.push_back("1° Entrada: " + first_entry_amount(c, "gerenciamento").str());
    } else if (c.flag("gale", "gale")) {
        previewGale(c, out);
    } else if (c.flag("soros", "soros")) {
        previewSoros(c, state, out);
    } else if (c.flag("sorosgale", "sorosgale")) {
        previewSorosgale(c, state, out);
    } else if (c.flag("sorosgale", "sorosgale2")) {
        previewSorosgale2(c, state, out);
    } else if (c.flag("manual", "manual")) {
        out.push_back("Tipo de Gerenciamento Manual.");
    }
    return out;
}

void initial_config(BrokerSession& corretora, RunReporter& reporter)
{
    Globais& state = globais();
    // No balance is most often an answer lost with its connection.
    start_step(corretora, reporter, "Saldo", [&] {
        // Both calls belong to one step, so a retry after a reconnect repeats the set-up before it
        // asks for the balance.
        corretora.set_initial_config();
        return corretora.amount_balance().has_value();
    });
    corretora.set_operacao_channel("buy");
    const auto balance = corretora.amount_balance();
    state.saldo_atual.store(Number(round2(balance->as_double())));
    state.wins = 0;
    state.hits = 0;

    const RunConfig c = RunConfig::current();
    if (isValor(c.text("gerenciamento", "tipo_stop"))) {
        const Number win = c.number("gerenciamento", "stop_win");
        const Number loss = c.number("gerenciamento", "stop_loss");
        state.stop_win_valor.store(win);
        // The loss is configured as a positive amount and kept as a negative level. A whole number
        // stays whole, so 50 becomes -50, and 50.5 becomes -50.5.
        state.stop_loss_valor.store(
            loss.is_int() ? Number(-static_cast<std::int64_t>(loss.as_double())) : Number(loss.as_double() * -1));
    } else {
        const double banca = c.real("gerenciamento", "banca");
        // With a banca of 500, a stop_win of 10 gives 50.00 and a stop_loss of 5 gives -25.00. The
        // loss is rounded before its sign is turned.
        state.stop_win_valor.store(Number(round2(c.real("gerenciamento", "stop_win") * banca / 100)));
        state.stop_loss_valor.store(Number(round2(c.real("gerenciamento", "stop_loss") * banca / 100) * -1));
    }
    log(reporter, "Stop Win: $" + state.stop_win_valor.get().str());
    log(reporter, "Stop Loss: $" + state.stop_loss_valor.get().str());
    log(reporter, "Valor de Entradas:");
    // This call does more than produce text: it also configures the shared Soros model, so it
    // cannot be dropped as mere logging.
    for (const std::string& line : preview_money_management(c)) {
        log(reporter, line);
    }
}

} // namespace robo
