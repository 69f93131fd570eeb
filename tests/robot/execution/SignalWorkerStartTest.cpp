#include "ExecutionFixture.h"

#include <system_error>

namespace robo::test {
namespace {

// A worker whose thread cannot be had: the scheduler has already marked the
// record dispatched, so the row must end here, and the log must say which.
class WorkerStart : public ExecutionFixture
{
public:
    static void noThread(std::function<void()>)
    {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
};

TEST_F(WorkerStart, AWorkerThatCannotStartNamesItsSignalAndCancelsItsRow)
{
    const SignalRecordPtr record = schedule(2, "PUT");
    start_signal_worker_with(run, record, noThread);

    EXPECT_EQ(logs(),
        std::vector<std::string> {
            "Número: 3 | Erro ao iniciar o sinal EURUSD 10:00 PUT: recurso temporariamente indisponível" });
    EXPECT_TRUE(cancelled(record));
    EXPECT_EQ(situacao(record), "Cancelado: Erro ao Iniciar o Sinal.");
    EXPECT_EQ(reporter->lines().back(), "refresh_dados");
    EXPECT_TRUE(orderLog().empty()); // nothing was sent
}

TEST_F(WorkerStart, ARunThatEndedMeanwhileKeepsTheNewerRunsRows)
{
    const SignalRecordPtr record = schedule(0);
    begin_run_generation(); // a newer run owns the schedule now
    start_signal_worker_with(run, record, noThread);

    ASSERT_EQ(logs().size(), 1U);
    EXPECT_NE(logs()[0].find("Número: 1 | Erro ao iniciar o sinal EURUSD 10:00 CALL"), std::string::npos);
    EXPECT_FALSE(cancelled(record));
}

} // namespace
} // namespace robo::test
