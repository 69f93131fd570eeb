#include "robot/execution/ExpiryMismatch.h"

#include "brokercon/BrokerSession.h"
#include "brokercon/LogValue.h"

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

} // namespace robo::execution
