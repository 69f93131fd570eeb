/*
 * Runs the checks between a signal's dispatch and its order, and settles which option type the
 * order will use. pre_checks_pass() waits out the lead, then goes through stops and connection,
 * open assets, payout, news and trend, and the first failure ends the sequence. The open flags and
 * payouts feed choose_option(), whose answer recheck() confirms or turns into "I". The resulting
 * type and payout go into the signal's record under the robot state's lock. Most refusals cancel
 * the signal inside the check itself, so the caller only gets false.
 */
#include "robot/execution/PreOrder.h"

#include "brokercon/BrokerSession.h"
#include "funcoes/buscar_payout.h"
#include "globais/Globais.h"
#include "modulos/StateFilters.h"
#include "modulos/TendenciaCandles.h"
#include "robot/execution/ExecutionConfig.h"
#include "robot/execution/FacadeMarketData.h"
#include "robot/execution/OrderPlacement.h"
#include "robot/execution/OverlapLock.h"
#include "robot/execution/StepPasses.h"
#include "util/Clock.h"
#include "util/Numbers.h"
#include "util/Text.h"

#include <algorithm>
#include <chrono>
#include <optional>

namespace robo::execution {

namespace {

std::string payoutText(const PayoutPair& payouts)
{
    return "Payout: Dig: " + std::to_string(payouts.digital) + " e Bin: " + std::to_string(payouts.turbo_binary) + ".";
}

bool overlapped(SignalJob& job)
{
    if (job.layout().overlap_lock && flag_set()) {
        job.cancel("Sobreposto.");
        return true;
    }
    return false;
}

// Steps up to the open-asset query: stops, connection, flags.
bool headPasses(SignalJob& job)
{
    Globais& state = globais();
    // Ordered so that a signal already stopped or overlapped ends before the broker connection is
    // looked at.
    if (job.stop_level_reached() || overlapped(job)) {
        return false;
    }
    const LoginStatus login = job.session().checar_login();
    if (!login.logged) {
        job.log(job.numero() + "Sem Conexão Com a Corretora | " + login.logged_msg + ".");
        job.cancel("Sem Conexão Com a Corretora.");
        return false;
    }
    if (state.pre_stop_loss.load()) {
        job.cancel("PRE STOP LOSS");
        return false;
    }
    // A stop or an earlier cancel only ends the checks here; no new cancel reason is written over
    // it.
    if (SignalJob::parar() || job.cancelled()) {
        return false;
    }
    // Tested a second time because another signal may have set the flag while the connection was
    // being checked.
    return !overlapped(job);
}

std::optional<OpenFlags> openFlags(SignalJob& job)
{
    job.status("Verificando Ativo.");
    const std::optional<OpenFlags> flags
        = job.layout().mt4 ? ativo_aberto_mt4(job.par()) : ativo_aberto(job.session().corretora(), job.par());
    BrokerSession::error_log(job.par(), flags ? LogValue(flags->to_json()) : LogValue(nullptr));
    // An empty answer means the state could not be read, which is different from an asset known to
    // be closed. The layout decides whether that cancels the signal or lets the checks go on with
    // default flags; a known closed asset is cancelled in each layout.
    if (!flags) {
        if (job.layout().unknown_open_cancels) {
            job.cancel("Não Foi Possivel Verficiar o Ativo.");
        }
        job.log(job.numero() + "Par: " + job.par() + " | Não Foi Possivel Verficiar o Ativo.");
        job.session().checar_login();
        if (job.layout().unknown_open_cancels) {
            return std::nullopt;
        }
        return OpenFlags {};
    }
    if (!flags->digital && !flags->turbo && !flags->binary) {
        job.log(job.numero() + "Par: " + job.par() + " | Fechado.");
        job.cancel("Fechado.");
        return std::nullopt;
    }
    return flags;
}

std::optional<PayoutPair> payouts(SignalJob& job)
{
    job.status("Verificando Payout.");
    const PayoutPair pair = job.layout().mt4 ? busca_payout_mt4(job.par(), job.timeframe())
                                             : busca_payout(job.session().corretora(), job.par(), job.timeframe());
    BrokerSession::error_log(job.par(), LogValue::tuple({ pair.digital, pair.turbo_binary }));
    // One payout above zero is enough. When both are 0 and the layout does not cancel, the zeros
    // go on and payoutAccepted() puts its assumed value in their place.
    if (pair.digital == 0 && pair.turbo_binary == 0) {
        job.log(job.numero() + "Erro ao pegar payouts. | " + payoutText(pair));
        if (job.layout().missing_payout_cancels) {
            job.cancel(payoutText(pair));
            return std::nullopt;
        }
    }
    return pair;
}

// The open re-check: confirms the chosen type is open, or falls back to "I".
OptionChoice recheck(SignalJob& job, OptionChoice choice, const OpenFlags& open)
{
    const std::string head = job.numero() + "Par: " + job.par() + " | ";
    if (choice.tipo_op == "D" && open.digital) {
        job.log(head + "Digital Aberto.");
    } else if (job.timeframe() > 5 && choice.tipo_op == "B" && open.binary) {
        job.log(head + "Binária Aberto.");
    } else if (choice.tipo_op == "T" && open.turbo) {
        job.log(head + "Binária Aberto.");
        // From here on turbo and binary share the letter "B"; "T" exists only between
        // choose_option() and this point.
        choice.tipo_op = "B";
    } else {
        // The payout is dropped along with the type it belonged to. A choice of "D" at 85 with
        // digital closed becomes "I" at 0, which payoutAccepted() then takes as 80.
        if (choice.tipo_op != "I") {
            choice = { "I", 0 };
        }
        job.log(head + "Indefinido Tentando em Digital e Depois Em Binária.");
    }
    return choice;
}

// Payout line, the 0-means-80 rule and the minimum payout.
bool payoutAccepted(SignalJob& job, int& payout)
{
    job.log(job.numero() + "Par: " + job.par() + " | Payout: " + std::to_string(payout) + ".");
    // Replaced before the minimum is tested, and through the reference, so the caller stores 80 as
    // well. With a minimum of 75 a payout of 0 therefore passes as 80; with a minimum of 85 it is
    // cancelled.
    if (payout == 0) {
        payout = 80;
        job.log(job.numero() + "Par: " + job.par() + " | Sem Payout | Considerando Payout: 80%.");
    }
    if (payout < option_int("preop", "payout_minimo")) {
        job.log(job.numero() + "Payout Menor que o Payout Minimo | Payout " + std::to_string(payout) + ".");
        job.cancel("Payout: " + std::to_string(payout) + ".");
        return false;
    }
    return true;
}

bool newsClear(SignalJob& job)
{
    if (!option_on("noticia", "nao_op_perto")) {
        return true;
    }
    job.status("Verificando Noticias.");
    const NewsHit hit = PesquisaNoticia(job.hora(), job.par());
    // A hit needs both the found mark and the news item, since the reason below is built from the
    // item's fields.
    if (!hit.found || !hit.noticia) {
        return true;
    }
    const std::string reason = "Noticia: Hora: " + hit.noticia->hora + " | " + hit.noticia->texto;
    job.cancel(reason);
    job.log(job.numero() + reason + ".");
    return false;
}

bool directionAgrees(SignalJob& job, const std::string& direcao)
{
    // Both sides are put in upper case, so only the word counts, not its spelling in capitals. An
    // empty direction is reported apart from an opposite one, though both cancel the signal.
    if (to_upper(direcao) == to_upper(job.direcao())) {
        job.log(job.numero() + "Tendência a Favor.");
        return true;
    }
    if (direcao.empty()) {
        job.log(job.numero() + "Cancelado: Tendência Indefinida.");
        job.cancel("Tendência Indefinida.");
    } else {
        job.log(job.numero() + "Contra a Têndencia | Tendência " + direcao + ".");
        job.cancel("Contra a Tendência.");
    }
    return false;
}

bool trendAgrees(SignalJob& job)
{
    if (!option_on("tendencia", "nao_op_contra")) {
        return true;
    }
    const bool indicators = option_on("tendencia", "usar_sma") || option_on("tendencia", "usar_ema")
        || option_on("tendencia", "usar_rsi");
    // With no indicator switched on, the trend check falls back to candle colours in layouts that
    // have it, and passes in the others.
    if (!indicators && !job.layout().candle_colour_trend) {
        return true;
    }
    job.status("Verificando Tendência.");
    FacadeMarketData market(job.session().corretora());
    if (!indicators) {
        const CandleTrend trend
            = tendencia_candles(market, job.par(), job.timeframe(), option_int("tendencia", "quant_de_velas"));
        return directionAgrees(job, trend.direcao);
    }
    const std::optional<IndicatorTrend> trend = tendencia_manual(market, job.par(), job.timeframe());
    // No answer at all cancels as "Sem Tendência."; an answer with an empty direction goes on to
    // directionAgrees() and cancels as undefined there.
    if (!trend) {
        job.log(job.numero() + "Não Foi Possivel Verificar a Tendência.");
        job.cancel("Sem Tendência.");
        return false;
    }
    const auto line
        = [&](const char* name, const std::string& value) { job.log(job.numero() + name + " - " + value + "."); };
    // Only the indicators that gave a value are logged, and before the verdict, so the log shows
    // what it rests on.
    if (trend->info.ema) {
        line("EMA", *trend->info.ema);
    }
    if (trend->info.sma) {
        line("SMA", *trend->info.sma);
    }
    if (trend->info.rsi) {
        line("RSI", py_repr(*trend->info.rsi));
    }
    return directionAgrees(job, trend->direcao);
}

// The dispatch lead, ended early by a stop, which the checks that follow then
// end the signal for in their usual order. It never runs past the order moment:
// a worker that starts late (a late dispatch, a clock moved on) waits only until then.
void leadWait(SignalJob& job, Clock::Duration lead)
{
    Clock& clock = Clock::instance();
    const std::chrono::duration<double> untilMoment(order_moment(job) - clock.epoch_seconds());
    // With a lead of 30 seconds and the order moment 20 seconds away the wait is 20; with the
    // moment already past it is 0. The lead must not be negative, as std::clamp needs its lower
    // bound not above the upper one.
    const auto bounded
        = std::clamp(std::chrono::duration_cast<Clock::Duration>(untilMoment), Clock::Duration::zero(), lead);
    // The end is fixed on the steady clock, so a change of the system time during the wait does
    // not move it.
    const auto end = clock.steady_now() + bounded;
    StepPasses passes(std::chrono::seconds(1));
    while (!SignalJob::parar() && clock.steady_now() < end) {
        passes.wait_until(end);
    }
}

} // namespace

OptionChoice choose_option(const std::string& select_type, bool digital, bool turbo, bool binary, int payout_digital,
    int payout_binary, int timeframe)
{
    // A tie goes to digital: 85 against 85 gives "D". With 80 against 87 the binary side is
    // preferred, as "T" if turbo is open, or as "B" above 5 minutes if binary is open; if neither
    // fits, the answer is "I" with payout 0, even when digital is open.
    if (same_text(select_type, "Maior Payout")) {
        if (payout_digital >= payout_binary && digital) {
            return { "D", payout_digital };
        }
        if (turbo && payout_binary != 0) {
            return { "T", payout_binary };
        }
        if (timeframe > 5 && binary && payout_binary != 0) {
            return { "B", payout_binary };
        }
        return { "I", 0 };
    }
    // A fixed type is answered without looking at the open flags; recheck() tests them afterwards.
    if (same_text(select_type, "Digital")) {
        return { "D", payout_digital };
    }
    if (same_text(select_type, "Binária")) {
        return { "B", payout_binary };
    }
    return { "I", 0 };
}

bool pre_checks_pass(SignalJob& job)
{
    leadWait(job, job.layout().pre_check_wait);
    if (!headPasses(job)) {
        return false;
    }
    const std::optional<OpenFlags> open = openFlags(job);
    if (!open) {
        return false;
    }
    const std::optional<PayoutPair> pair = payouts(job);
    if (!pair) {
        return false;
    }
    OptionChoice choice = choose_option(option_text("preop", "select_type"), open->digital, open->turbo, open->binary,
        pair->digital, pair->turbo_binary, job.timeframe());
    choice = recheck(job, choice, *open);
    // The verdict is kept in a variable so that the record gets the final type and payout even
    // when the payout is refused. The call must come before the block below, because it may change
    // choice.payout.
    const bool accepted = payoutAccepted(job, choice.payout);
    {
        const std::lock_guard guard(globais().lock);
        job.record().tipo_op = choice.tipo_op;
        job.record().payout = choice.payout;
    }
    // News and trend are looked up only for an accepted payout, and the trend only when the news
    // check passes.
    return accepted && newsClear(job) && trendAgrees(job);
}

} // namespace robo::execution
