#include "robot/execution/OrderPlacement.h"

#include "brokercon/BrokerSession.h"
#include "globais/Globais.h"
#include "robot/execution/EntryAmount.h"
#include "robot/execution/ExecutionConfig.h"
#include "robot/execution/ExpiryMismatch.h"
#include "robot/execution/OverlapLock.h"
#include "robot/execution/StepPasses.h"
#include "util/Clock.h"
#include "util/DateTime.h"
#include "util/Numbers.h"
#include "util/Text.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <string_view>

namespace robo::execution {

namespace {

using namespace std::chrono_literals;

// A refused attempt is tried again after this pause, so an instant refusal
// does not hammer the broker for the whole window.
constexpr Clock::Duration kRetryPause = 250ms;
constexpr Clock::Duration kWindow = 10s;
// Long enough for a burst's threads to wake and build their orders on a busy
// machine; no result that could change a stake or a stop falls due inside it,
// since results fall due on whole seconds and readings give way to entries.
constexpr double kHandInLead = 0.05;

constexpr std::string_view kPassou = "Horário Do Sinal Já Passou.";
constexpr std::string_view kSemResposta = "Ordem Sem Resposta Da Corretora.";
constexpr std::string_view kNaoEnviada = "Ordem Não Enviada.";

std::string recordTipo(SignalJob& job)
{
    const std::lock_guard guard(globais().lock);
    return job.record().tipo_op.value_or("");
}

void setRecordTipo(SignalJob& job, const std::string& tipo)
{
    const std::lock_guard guard(globais().lock);
    job.record().tipo_op = tipo;
}

// Keeps the balance shown when the broker gave none.
void takeSessionBalance(SignalJob& job)
{
    if (const std::optional<Number> balance = job.session().amount_balance()) {
        job.set_saldo(Number(round2(balance->as_double())));
    }
}

void takeBrokerBalance(SignalJob& job)
{
    if (const std::optional<Number> balance = job.session().corretora().get_balance()) {
        job.set_saldo(Number(round2(balance->as_double())));
    }
}

// The mark a step's `expiracao` names: a list of the standard layout names whole
// minutes; an MT4 signal, or the broker's expiry the MT4 layout takes, may fall
// some seconds to either side of its minute.
double namedMark(double expiracao)
{
    return std::round(expiracao / 60.0) * 60.0;
}

// The first letter a try of the step would send.
std::string firstLetter(SignalJob& job)
{
    const std::string tipo = recordTipo(job);
    return tipo == "I" ? attempt_list(option_text("preop", "select_type"), "I").front() : tipo;
}

// Set by another signal's entry: no order of this one may leave after it,
// whenever the scheduler's next pass stops the run.
bool preStopLoss(SignalJob& job)
{
    if (!globais().pre_stop_loss.load()) {
        return false;
    }
    job.cancel("PRE STOP LOSS");
    return true;
}

void endPassed(SignalJob& job)
{
    job.log(job.numero() + "Cancelado: " + std::string(kPassou));
    job.cancel(kPassou);
}

} // namespace

bool is_late(SignalJob& job, const std::string& letter)
{
    // Late is when the option sent now would expire after the mark the step names:
    // it would trade another candle, for another time, than the signal's. The
    // expiry is the one the send itself chooses (BrokerSession::expiry_if_sent_now),
    // so an order that would still get its step's expiry leaves, however many
    // seconds after its moment (a result read a little after the previous expiry,
    // a 5-minute option, an MT4 signal written into its minute). An earlier expiry
    // is no lateness (a long `delay_1_entrada`), and is sent as before.
    double named = 0;
    try {
        named = namedMark(epoch_from_local(str_to_datetime(job.expiracao())));
    } catch (const std::exception&) {
        return false; // an expiry that does not read is reported by the result's reading
    }
    std::optional<double> expiry;
    try {
        expiry = job.session().expiry_if_sent_now(letter, job.timeframe());
    } catch (const std::exception& error) {
        // The send cannot place it either, and ends the try with its error as before.
        BrokerSession::error_log(job.numero() + "Expiração não calculada: " + error.what());
        return false;
    }
    // The digital instrument names the minute only; its seconds do not move the expiry.
    return expiry && std::floor(*expiry / 60.0) * 60.0 > named;
}

std::vector<std::string> attempt_list(const std::string& select_type, const std::string& tipo_op)
{
    if (same_text(select_type, "Digital")) {
        return { "D" };
    }
    if (same_text(select_type, "Binária")) {
        return { "B" };
    }
    return tipo_op == "D" ? std::vector<std::string> { "B", "D" } : std::vector<std::string> { "D", "B" };
}

double order_moment(SignalJob& job)
{
    return epoch_from_local(str_to_datetime(job.datetime_atual())) - option_int("gerenciamento", "delay_1_entrada");
}

double hand_in_time(double moment)
{
    return moment - kHandInLead;
}

bool entry_wait(SignalJob& job, double moment)
{
    job.log(job.numero() + "Esperando Horário.");
    job.status("Esperando Horário.");
    Clock& clock = Clock::instance();
    StepPasses passes(job.layout().entry_poll);
    while (clock.epoch_seconds() < moment) {
        passes.wait_until(moment);
        if (SignalJob::parar()) {
            return false;
        }
        if (job.cancel_seen()) {
            // The cancel wrote the row; a cancel after an earlier step's send ends the chain.
            return false;
        }
        if (preStopLoss(job)) {
            return false;
        }
        if (job.stop_level_reached()) {
            return false;
        }
        if (job.layout().overlap_lock && held_by_other(job.number())) {
            job.cancel("Sobreposto.");
            return false;
        }
        job.session().checar_login();
        passes.passed(job.session().corretora().check_connect());
    }
    if (is_late(job, firstLetter(job))) {
        endPassed(job);
        return false;
    }
    return true;
}

std::optional<Placement> order_window(SignalJob& job, const Number& amount, MomentGate* gate)
{
    const MomentGate::Scope atMoment(gate);
    if (job.cancel_seen()) {
        return std::nullopt;
    }
    if (job.layout().mt4) {
        job.log(job.numero() + "Fazendo Entrada | Valor: " + amount.str() + ".");
    } else {
        job.log(job.numero() + "Fazendo Entrada.");
    }
    job.status("Fazendo Entrada.");
    Clock& clock = Clock::instance();
    const auto start = clock.steady_now();
    const std::string action = to_lower(job.direcao());
    Placement placement;
    while (clock.steady_now() - start <= kWindow) {
        if (job.stop_level_reached() || preStopLoss(job)) {
            return std::nullopt;
        }
        const std::string select_type = option_text("preop", "select_type");
        const std::string tipo = recordTipo(job);
        const std::vector<std::string> letters
            = tipo == "I" ? attempt_list(select_type, "I") : std::vector<std::string> { tipo };
        std::optional<double> payout;
        {
            const std::lock_guard guard(globais().lock);
            if (job.record().payout) {
                payout = *job.record().payout;
            }
        }
        for (const std::string& letter : letters) {
            if (is_late(job, letter)) {
                // Nothing of the step stands at the broker: a try before it was refused.
                endPassed(job);
                return std::nullopt;
            }
            if (!job.claim_send()) {
                // Cancelled before this try: nothing of it leaves. A try refused before
                // it stands as the step's end.
                return placement.ordem ? std::optional<Placement>(placement) : std::nullopt;
            }
            placement.ordem = job.session().enviar_ordem(job.par(), letter, job.timeframe(), round2(amount.as_double()),
                action, job.number(), "buy", true, "forex", payout);
            if (placement.ordem && placement.ordem->check) {
                placement.accepted = true;
                setRecordTipo(job, letter);
                return placement;
            }
            if (placement.ordem && placement.ordem->not_sent) {
                // Nothing reached the broker; a request id frees only as another order ends.
                placement.not_sent = true;
                return placement;
            }
            if (kept_back_for_expiry(placement.ordem)) {
                // Not sent; the broker's clock would put every letter and pass on the wrong expiry as well.
                return placement;
            }
            if (placement.ordem && placement.ordem->no_answer) {
                // It may stand at the broker all the same: another letter or pass could place it twice.
                placement.no_answer = true;
                return placement;
            }
        }
        const std::vector<std::string> refused = attempt_list(option_text("preop", "select_type"), recordTipo(job));
        setRecordTipo(job, "I");
        BrokerSession::error_log(FacadeJson(refused));
        if (clock.steady_now() - start + kRetryPause > kWindow) {
            break;
        }
        clock.sleep_for(kRetryPause);
        if (SignalJob::parar()) {
            // Stopped between attempts: nothing was placed, nothing is retried.
            return std::nullopt;
        }
    }
    return placement;
}

bool search_unanswered(SignalJob& job, Placement& placement)
{
    OperationRecord& ordem = *placement.ordem;
    if (job.session().search_bound(ordem)) {
        job.log(job.numero() + "Ordem Sem Resposta | Procurando Na Corretora.");
        job.status("Procurando Ordem Na Corretora.");
        job.session().search_unanswered(ordem);
    }
    // The search ran on this thread: its writes to the record are this thread's own.
    if (ordem.no_answer) {
        return false;
    }
    placement.no_answer = false;
    placement.accepted = ordem.check;
    if (ordem.check) {
        setRecordTipo(job, ordem.tipo);
    }
    return true;
}

std::string accept_order(SignalJob& job, const OperationRecord& ordem)
{
    std::string situacao;
    try {
        if (job.layout().broker_expiry) {
            try {
                takeBrokerBalance(job);
            } catch (const std::exception& error) {
                BrokerSession::error_log(error);
            }
            if (const std::optional<double> expiry = usable_broker_expiry(ordem)) {
                job.set_expiracao(format_datetime(local_from_epoch(*expiry)));
            }
        }
        job.log(job.numero() + "Ordem Executada Com Sucesso.");
        situacao = step_text(job);
        job.status(situacao);
        takeSessionBalance(job);
    } catch (const std::exception& error) {
        BrokerSession::error_log(job.numero() + "Ordem aceita; erro ao registrar: " + error.what());
    }
    return situacao;
}

void refuse_order(SignalJob& job, const OperationRecordPtr& ordem)
{
    job.log(job.numero() + "Ordem Recusada Pela Corretora.");
    job.status("Ordem Recusada Pela Corretora.");
    FacadeJson printed = FacadeJson::object();
    printed["check"] = false;
    BrokerSession::error_log(ordem ? LogValue(ordem->to_json()) : LogValue(printed));
    job.close();
}

void unanswered_order(SignalJob& job, const OperationRecordPtr& ordem)
{
    job.log(job.numero() + std::string(kSemResposta));
    job.status(std::string(kSemResposta));
    BrokerSession::error_log(LogValue(ordem->to_json()));
    job.close();
}

void unknown_at_stop(SignalJob& job)
{
    job.log(job.numero() + std::string(kSemResposta));
    job.status(std::string(kSemResposta));
    job.close();
}

void unsent_order(SignalJob& job, const OperationRecordPtr& ordem)
{
    job.log(job.numero() + std::string(kNaoEnviada));
    job.status(std::string(kNaoEnviada));
    BrokerSession::error_log(LogValue(ordem->to_json()));
    job.close();
}

} // namespace robo::execution
