/*
 * Recognises an order held back over its expiry, closes that order's signal, and filters the
 * expiry a broker's answer carries; `expiry_mismatch_order` dereferences its record unchecked, so
 * it relies on `kept_back_for_expiry` having returned true for it.
 */
#include "robot/execution/ExpiryMismatch.h"

#include "brokercon/BrokerSession.h"
#include "brokercon/LogValue.h"
#include "util/Clock.h"
#include "util/Numbers.h"

#include <chrono>
#include <string>
#include <string_view>

namespace robo::execution {

namespace {

constexpr std::string_view kExpiracaoDivergente = "Ordem Não Enviada: Horário Da Corretora Divergente.";

} // namespace

bool kept_back_for_expiry(const OperationRecordPtr& ordem)
{
    return ordem && ordem->expiry_mismatch;
}

void expiry_mismatch_order(SignalJob& job, const OperationRecordPtr& ordem)
{
    job.log(job.numero() + std::string(kExpiracaoDivergente));
    job.status(std::string(kExpiracaoDivergente));
    BrokerSession::error_log(LogValue(ordem->to_json()));
    job.close();
}

std::optional<double> usable_broker_expiry(const OperationRecord& ordem)
{
    if (!ordem.exp_time) {
        return std::nullopt;
    }
    const double expiry = ordem.exp_time->as_double();
    const double latest
        = Clock::instance().epoch_seconds() + std::chrono::duration<double>(BrokerSession::kLongestExpiry).count();
    // Only the upper end is tested, and an expiry exactly at the limit is kept. The caller gets
    // the same empty result for a missing expiry as for one too late; only the latter leaves a log
    // line.
    if (expiry <= latest) {
        return expiry;
    }
    BrokerSession::error_log("order expiry from the broker beyond the longest signal: " + py_repr(expiry));
    return std::nullopt;
}

} // namespace robo::execution
