#include "robot/execution/SignalWorker.h"

#include "robot/RunLog.h"

namespace robo {

void start_signal_worker(std::shared_ptr<RunContext> run, SignalRecordPtr)
{
    log(*run->reporter, "Execução de ordens ainda não disponível.");
}

} // namespace robo
