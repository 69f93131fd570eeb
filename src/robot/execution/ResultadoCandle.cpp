#include "robot/execution/ResultadoCandle.h"

#include "brokercon/BrokerSession.h"
#include "globais/Globais.h"
#include "robot/execution/BrokerExtras.h"
#include "robot/execution/ExecutionConfig.h"
#include "util/Clock.h"
#include "util/DateTime.h"
#include "util/Numbers.h"
#include "util/Text.h"

#include <chrono>
#include <cmath>
#include <mutex>
#include <stdexcept>

namespace robo::execution {

namespace {

using namespace std::chrono_literals;

constexpr int kCandleSize = 1;
constexpr int kBuffer = 10;
// A new candle's close is the price of its first moment, so the map is
// looked at often; a pass that failed waits longer, to keep the order log
// readable when every pass fails the same way.
constexpr Clock::Duration kLook = 5ms;
constexpr Clock::Duration kAfterError = 250ms;

double elapsedSince(Clock::SteadyTime start)
{
    return std::chrono::duration<double>(Clock::instance().steady_now() - start).count();
}

// One stream hold of this call: every start is matched by one stop, and the
// last stop runs off the worker's thread (the close takes seconds), on every
// way out of the call. The facade counts holds per asset, so closing here
// never cuts another worker's candles.
class StreamHold
{
public:
    StreamHold(std::shared_ptr<RunContext> run, std::shared_ptr<BrokerExtras> extras, std::string par)
        : m_run(std::move(run))
        , m_extras(std::move(extras))
        , m_par(std::move(par))
    {
        m_extras->start_candles_stream(m_par, kCandleSize, kBuffer);
    }
    StreamHold(const StreamHold&) = delete;
    StreamHold& operator=(const StreamHold&) = delete;

    // Stops and starts the stream again in this thread: the data wait's retry.
    void restart()
    {
        m_extras->stop_candles_stream(m_par, kCandleSize);
        m_extras->start_candles_stream(m_par, kCandleSize, kBuffer);
    }

    ~StreamHold()
    {
        // Closed on a thread of the run, so the result is read without
        // waiting for the broker to take the close.
        try {
            m_run->threads.start([extras = m_extras, par = m_par] {
                try {
                    extras->stop_candles_stream(par, kCandleSize);
                } catch (...) {
                    // The stream ends with the connection.
                }
            });
        } catch (...) {
            // No thread to be had: the stream stays until the connection goes.
        }
    }

private:
    // Its threads take the close; never captured by them, so the run, when it
    // ends, joins them.
    std::shared_ptr<RunContext> m_run;
    std::shared_ptr<BrokerExtras> m_extras;
    std::string m_par;
};

std::optional<double> strikeOf(BrokerExtras& extras, const FacadeJson& id_number)
{
    const FacadeJson position = extras.get_digital_position(id_number.get<std::int64_t>());
    if (!position.contains("msg") || !position["msg"].contains("position")
        || !position["msg"]["position"].contains("orders")) {
        return std::nullopt;
    }
    for (const FacadeJson& order : position["msg"]["position"]["orders"]) {
        if (order.contains("id") && order["id"] == id_number && order.contains("instrument_strike")) {
            return order["instrument_strike"].get<double>();
        }
    }
    return std::nullopt;
}

std::optional<double> closeFrom(const std::map<std::int64_t, FacadeJson>& candles, std::int64_t threshold)
{
    for (auto it = candles.lower_bound(threshold); it != candles.end(); ++it) {
        if (!it->second.is_null() && !it->second.empty()) {
            return it->second.at("close").get<double>();
        }
    }
    return std::nullopt;
}

} // namespace

CandleResult resultado_candle(
    SignalJob& job, const Number& valorent, std::optional<double> taxa, const FacadeJson& id_number)
{
    CandleResult result;
    Clock& clock = Clock::instance();
    std::string tipo_op;
    int payout = 0;
    {
        const std::lock_guard guard(globais().lock);
        tipo_op = job.record().tipo_op.value_or("");
        payout = job.record().payout.value_or(0);
    }
    try {
        const auto dataStart = clock.steady_now();
        const std::shared_ptr<BrokerExtras>& extras = job.extras_handle();
        StreamHold stream(job.run(), extras, job.par());
        while (elapsedSince(dataStart) <= 5) {
            if (!extras->get_realtime_candles(job.par(), kCandleSize).empty()) {
                break;
            }
            if (elapsedSince(dataStart) > 3) {
                stream.restart();
            }
            clock.sleep_for(kLook);
        }
        const double expiry = epoch_from_local(str_to_datetime(job.expiracao()));
        const std::int64_t threshold = static_cast<std::int64_t>(expiry) - option_int("resultado", "delay");
        while (clock.epoch_seconds() - expiry <= 2) {
            try {
                if (!taxa && tipo_op == "D") {
                    taxa = strikeOf(*extras, id_number);
                }
                result.txclose = closeFrom(extras->get_realtime_candles(job.par(), kCandleSize), threshold);
                if (!result.txclose) {
                    clock.sleep_for(kLook);
                    continue;
                }
                if (!taxa) {
                    throw std::runtime_error(
                        "no entry rate to compare the close " + py_repr(*result.txclose) + " with");
                }
                const char cor = *result.txclose > *taxa ? 'G' : (*result.txclose < *taxa ? 'R' : 'C');
                const std::string direcao = to_lower(job.direcao());
                const double valor = valorent.as_double();
                if ((cor == 'G' && direcao == "call") || (cor == 'R' && direcao == "put")) {
                    result.lucro = Number(round2(valor * (static_cast<double>(payout) / 100)));
                } else if (*result.txclose == *taxa && tipo_op == "B") {
                    result.lucro = Number(0);
                } else {
                    result.lucro = Number(round2(-valor));
                }
                return result;
            } catch (const std::exception& error) {
                BrokerSession::error_log(error);
                clock.sleep_for(kAfterError);
            }
        }
    } catch (const std::exception& error) {
        BrokerSession::error_log(error);
    }
    return result;
}

} // namespace robo::execution
