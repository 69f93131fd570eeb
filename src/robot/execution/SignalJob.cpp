/*
 * Gives a worker its view of one signal: copies of the fixed fields taken at construction, locked
 * access to the times and cancel flags, and guarded changes to rows, counters and money. Row
 * changes pass through one helper that picks the table operation for the layout and then asks for
 * a redraw. Once the run is no longer current those changes do nothing, while logging goes on.
 */
#include "robot/execution/SignalJob.h"

#include "globais/Globais.h"
#include "globais/SignalRecordOperations.h"
#include "robot/RunLog.h"
#include "robot/execution/BrokerExtras.h"

#include <mutex>
#include <stdexcept>

namespace robo::execution {

namespace {

double money(const Shared<Number>& value)
{
    return value.get().as_double();
}

} // namespace

std::string numero_of(int number)
{
    return "Número: " + std::to_string(number + 1) + " | ";
}

// The layout is read through `m_run` because `run` has been moved from by then; this relies on
// `m_run` being declared before `m_layout`.
SignalJob::SignalJob(std::shared_ptr<RunContext> run, SignalRecordPtr record)
    : m_run(std::move(run))
    , m_record(std::move(record))
    , m_layout(&policy_for(m_run->layout))
{
    // The run's own extras take precedence; otherwise they come from its session. Resolved before
    // the lock is taken, so the lock covers only the copying of fields.
    m_extras = m_run->extras ? m_run->extras : extras_of(m_run->corretora);
    const std::lock_guard guard(globais().lock);
    // Thrown before the job exists, so run_signal_worker has no row to cancel and only writes the
    // cause to the error file.
    if (!m_record->number) {
        throw std::runtime_error("signal record without a number");
    }
    m_number = *m_record->number;
    m_par = m_record->par;
    m_direcao = m_record->direcao;
    m_hora = m_record->hora;
    m_timeframe = m_record->timeframe;
    m_numero = numero_of(m_number);
}

bool SignalJob::cancelled() const
{
    const std::lock_guard guard(globais().lock);
    return m_record->cancel;
}

// Both flags are read under one hold of the lock, so they belong to the same moment.
bool SignalJob::cancel_seen() const
{
    const std::lock_guard guard(globais().lock);
    return m_record->cancel || m_record->cancelamento_pedido;
}

bool SignalJob::claim_send()
{
    return reservar_envio(*m_record);
}

// Returns a copy made under the lock, which later writes to the record cannot alter.
std::string SignalJob::datetime_atual() const
{
    const std::lock_guard guard(globais().lock);
    return m_record->datetime_atual;
}

std::string SignalJob::expiracao() const
{
    const std::lock_guard guard(globais().lock);
    return m_record->expiracao;
}

// Both times change under one hold, so a reader holding the lock never meets a new start beside an
// old expiry.
void SignalJob::set_times(std::string datetime_atual, std::string expiracao)
{
    const std::lock_guard guard(globais().lock);
    m_record->datetime_atual = std::move(datetime_atual);
    m_record->expiracao = std::move(expiracao);
}

void SignalJob::set_expiracao(std::string expiracao)
{
    const std::lock_guard guard(globais().lock);
    m_record->expiracao = std::move(expiracao);
}

void SignalJob::log(std::string_view text)
{
    robo::log(*m_run->reporter, text);
}

// `Arg` is deduced from the two operations alone; type_identity_t keeps the last parameter out of
// deduction, so a literal such as "Sobreposto." converts to the type they take.
template <typename Arg>
void SignalJob::changeRecord(
    void (*mt4)(const SignalRecord&, Arg), void (*standard)(const SignalRecord&, Arg), std::type_identity_t<Arg> arg)
{
    if (!current()) {
        return;
    }
    (m_layout->mt4 ? mt4 : standard)(*m_record, arg);
    // Comes after the change, so the redraw can show it.
    m_run->reporter->refresh_dados();
}

void SignalJob::status(std::string_view situacao)
{
    changeRecord(atualizar_situacao_mt4, atualizar_situacao, situacao);
}

void SignalJob::cancel(std::string_view razao)
{
    changeRecord(cancelar_pelo_number_mt4, cancelar_pelo_number, razao);
}

void SignalJob::close()
{
    changeRecord(cancelar_sinal_mt4, cancelar_sinal, true);
}

void SignalJob::show_ganho(Number ganho)
{
    changeRecord(atualizar_ganho_mt4, atualizar_ganho, ganho);
}

void SignalJob::cancel_overlapping()
{
    changeRecord(cancelar_por_data_mt4, cancelar_por_data, "Sobreposto.");
}

void SignalJob::count_win()
{
    if (current()) {
        ++globais().wins;
    }
}

void SignalJob::count_hit()
{
    if (current()) {
        ++globais().hits;
    }
}

void SignalJob::add_ganho(Number profit)
{
    if (current()) {
        globais().add_ganho(profit);
    }
}

// Replaces the stored balance, whereas add_ganho hands over an amount to add.
void SignalJob::set_saldo(Number saldo)
{
    if (current()) {
        globais().saldo_atual.store(saldo);
    }
}

bool SignalJob::stop_level_reached()
{
    Globais& state = globais();
    // Read once, so both levels are compared with the same profit.
    const double ganho = money(state.ganho);
    if (ganho >= money(state.stop_win_valor)) {
        log(m_numero + "STOP WIN Atingido.");
        cancel("STOP WIN Atingido.");
        return true;
    }
    // The level is signed and inclusive: at -50, a profit of -50 or -62 stops the signal and -49
    // does not. In an ended run the answer is still true, but the cancel changes no row.
    if (ganho <= money(state.stop_loss_valor)) {
        log(m_numero + "STOP LOSS Atingido.");
        cancel("STOP LOSS Atingido.");
        return true;
    }
    return false;
}

// Reads the application-wide flag, so it needs no job and holds for workers of any run.
bool SignalJob::parar()
{
    return globais().parar_aplicativo.load();
}

} // namespace robo::execution
