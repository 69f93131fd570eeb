/*
 * Changes signal records in place inside the shared schedule, with globais().lock keeping other
 * threads out. The public functions are mostly thin pairs that pick a Layout and hand a small
 * change to one of two helpers: a lookup by slot and number, or a walk over the slots up to a time
 * limit. Three flags carry the outcome between callers: cancel ends a record, ordem_enviada marks
 * that a send was granted, and cancelamento_pedido asks for an end after that send. The user's
 * cancel differs in that it expects the lock to be held already.
 */
#include "globais/SignalRecordOperations.h"

#include "globais/Globais.h"
#include "util/DateTime.h"

#include <algorithm>
#include <functional>
#include <mutex>

namespace robo {

namespace {

enum class Layout { Standard, Mt4 };

constexpr std::string_view kStartedLate = "Robo Iniciado Posteriormente.";

// The returned reference points into the record itself. In the Mt4 layout a missing datetime_key
// throws instead of falling back to datetime, which could name another slot.
const std::string& slotFieldOf(const SignalRecord& record, Layout layout)
{
    if (layout == Layout::Standard) {
        return record.datetime;
    }
    if (!record.datetime_key) {
        throw SignalRecordError("signal record has no datetime_key");
    }
    return *record.datetime_key;
}

std::string cancelText(std::string_view razao)
{
    return "Cancelado: " + std::string(razao);
}

void cancelRecord(SignalRecord& record, std::string_view razao)
{
    record.situacao = cancelText(razao);
    record.cancel = true;
}

// A refused update is dropped without an error. With cancel set and ordem_enviada false the cancel
// text stays; with both set the new text goes in, so the status of an order already sent can still
// be written.
void setSituacao(SignalRecord& record, std::string_view situacao)
{
    if (record.cancel && !record.ordem_enviada) {
        return;
    }
    record.situacao = std::string(situacao);
}

// The lookup and change of a by-number operation, under the state lock.
void changeByNumber(const SignalRecord& sinal, Layout layout, const std::function<void(SignalRecord&)>& change)
{
    Globais& state = globais();
    std::lock_guard guard(state.lock);
    const std::string key = slotFieldOf(sinal, layout);
    if (!sinal.number) {
        throw SignalRecordError("signal record has no number");
    }
    const int number = *sinal.number;
    const auto* slot = state.sinais.find(key);
    if (slot == nullptr) {
        throw SignalRecordError("no slot '" + key + "' in the schedule");
    }
    // The scan stops at the first match, so a record without a number throws only when it stands
    // before that match: with numbers 1, 2, none, asking for 2 succeeds and asking for 3 throws.
    // If all have numbers and none matches, the call ends with nothing changed and no error.
    for (const SignalRecordPtr& record : *slot) {
        if (!record->number) {
            throw SignalRecordError("a record of slot '" + key + "' has no number");
        }
        if (*record->number == number) {
            change(*record);
            return;
        }
    }
}

double instantOf(std::string_view timeText)
{
    return epoch_from_local(str_to_datetime(timeText));
}

// The walk of the by-date operations, under the state lock. `spared` names
// the `datetime` whose records are left alone, if any.
void cancelUpTo(Layout layout, const std::function<double()>& bound, const std::string* spared, std::string_view razao)
{
    Globais& state = globais();
    std::lock_guard guard(state.lock);
    // Filled after the first slot key has been parsed, so an empty schedule never evaluates bound,
    // and a bad expiracao raises nothing there. The value is then kept for the rest of the walk.
    std::optional<double> limit;
    for (const auto& [key, records] : state.sinais) {
        const double slotTime = instantOf(key);
        if (!limit) {
            limit = bound();
        }
        // The limit is inclusive: at 10:05:00 the 10:05 slot is handled and the 10:06 slot passed
        // over. The walk goes on instead of stopping, because slots stand in creation order, not
        // time order.
        if (slotTime > *limit) {
            continue;
        }
        for (const SignalRecordPtr& record : records) {
            if (spared != nullptr && record->datetime == *spared) {
                continue;
            }
            // A record must sit in the slot its own field names; the change
            // goes to the walked record itself, never to another record at
            // the same position of a different slot.
            const std::string& ownKey = slotFieldOf(*record, layout);
            const auto* ownSlot = state.sinais.find(ownKey);
            if (ownSlot == nullptr || std::find(ownSlot->begin(), ownSlot->end(), record) == ownSlot->end()) {
                throw SignalRecordError("record is not in the slot '" + ownKey + "' that it names");
            }
            if (record->cancel) {
                continue;
            }
            if (record->ordem_enviada) {
                // Its option stands at the broker: the row is its worker's to end.
                record->cancelamento_pedido = true;
                continue;
            }
            cancelRecord(*record, razao);
        }
    }
}

void cancelByDate(const SignalRecord& sinal, std::string_view razao, Layout layout)
{
    // `sinal` may be a record of the schedule; its time fields are read under
    // the lock of the walk, and the walk never changes them.
    cancelUpTo(
        layout, [&] { return instantOf(sinal.expiracao); }, &sinal.datetime, razao);
}

void cancelStartedLate(Layout layout)
{
    // At 10:00:30 the limit is 10:01:30, so the 10:01 slot is cancelled and the 10:02 slot stays.
    const double limit = epoch_from_local(local_now()) + 60.0;
    cancelUpTo(
        layout, [limit] { return limit; }, nullptr, kStartedLate);
}

} // namespace

void cancelar_pelo_number(const SignalRecord& sinal, std::string_view razao)
{
    changeByNumber(sinal, Layout::Standard, [&](SignalRecord& r) { cancelRecord(r, razao); });
}

void cancelar_pelo_number_mt4(const SignalRecord& sinal, std::string_view razao)
{
    changeByNumber(sinal, Layout::Mt4, [&](SignalRecord& r) { cancelRecord(r, razao); });
}

// Sets or clears the flag alone; situacao keeps the text it had.
void cancelar_sinal(const SignalRecord& sinal, bool cancel)
{
    changeByNumber(sinal, Layout::Standard, [&](SignalRecord& r) { r.cancel = cancel; });
}

void cancelar_sinal_mt4(const SignalRecord& sinal, bool cancel)
{
    changeByNumber(sinal, Layout::Mt4, [&](SignalRecord& r) { r.cancel = cancel; });
}

void atualizar_situacao(const SignalRecord& sinal, std::string_view situacao)
{
    changeByNumber(sinal, Layout::Standard, [&](SignalRecord& r) { setSituacao(r, situacao); });
}

void atualizar_situacao_mt4(const SignalRecord& sinal, std::string_view situacao)
{
    changeByNumber(sinal, Layout::Mt4, [&](SignalRecord& r) { setSituacao(r, situacao); });
}

void atualizar_ganho(const SignalRecord& sinal, Number ganho)
{
    changeByNumber(sinal, Layout::Standard, [&](SignalRecord& r) { r.ganho = ganho; });
}

void atualizar_ganho_mt4(const SignalRecord& sinal, Number ganho)
{
    changeByNumber(sinal, Layout::Mt4, [&](SignalRecord& r) { r.ganho = ganho; });
}

void cancelar_por_data(const SignalRecord& sinal, std::string_view razao)
{
    cancelByDate(sinal, razao, Layout::Standard);
}

void cancelar_por_data_mt4(const SignalRecord& sinal, std::string_view razao)
{
    cancelByDate(sinal, razao, Layout::Mt4);
}

void cancelar_anteriores()
{
    cancelStartedLate(Layout::Standard);
}

void cancelar_anteriores_mt4()
{
    cancelStartedLate(Layout::Mt4);
}

bool reservar_envio(SignalRecord& record)
{
    const std::lock_guard guard(globais().lock);
    // Test and mark share one hold of the lock, so a cancel made under it cannot slip between
    // them. A repeated call passes again until cancel or cancelamento_pedido is set.
    if (record.cancel || record.cancelamento_pedido) {
        return false;
    }
    record.ordem_enviada = true;
    return true;
}

CancelamentoUsuario cancelar_pelo_usuario(SignalRecord& record)
{
    if (record.cancel) {
        return CancelamentoUsuario::JaCancelado;
    }
    // Here cancel and situacao stay untouched; the request flag makes the next reservar_envio
    // return false.
    if (record.ordem_enviada) {
        record.cancelamento_pedido = true;
        return CancelamentoUsuario::JaEnviada;
    }
    record.situacao = "Cancelado Pelo Usuário.";
    record.cancel = true;
    return CancelamentoUsuario::Cancelado;
}

} // namespace robo
