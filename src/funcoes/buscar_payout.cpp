/*
 * Answers payout and open-market questions from either a live facade or the cached global state.
 * Each public function supplies callbacks that fetch the data, and shared helpers evaluate it and
 * turn exceptions into error-file lines. The digital and turbo/binary payouts are read one after
 * the other in separate guarded steps, so one failing leaves the other intact.
 */
#include "funcoes/buscar_payout.h"

#include "funcoes/ErrorFiles.h"
#include "funcoes/NamedEntry.h"
#include "funcoes/StrikeListShares.h"
#include "globais/Globais.h"
#include "util/Clock.h"
#include "util/Numbers.h"

#include <chrono>
#include <cmath>
#include <functional>
#include <stdexcept>

namespace robo {

namespace {

constexpr int kQuoteReads = 6;
constexpr std::string_view kDigitalCode = "COD: 8568";
constexpr std::string_view kTurboBinaryCode = "COD: 8569";

int truncatedPercent(double percent)
{
    // Converting NaN, infinity or a value outside the int range is undefined, so they are rejected
    // before the cast. 87.9 becomes 87.
    if (!std::isfinite(percent) || std::fabs(percent) >= 2147483648.0) {
        throw std::domain_error("invalid payout value: " + py_repr(percent));
    }
    return static_cast<int>(percent);
}

void reportPayoutError(const std::exception& error, std::string_view code)
{
    // The code follows the message without a separator, so a missing asset gives 'EURUSD'COD:
    // 8569.
    append_to_error_file(kPayoutErrorFile, std::string(error.what()) + std::string(code));
}

// Reads the spot quote until it is there, at most six times one second apart.
// The percent is set as soon as it is read, so a failing unsubscription
// afterwards does not lose it.
void readDigitalPercent(TradingFacade& corretora, const std::string& ativo, int duracao, int& percent)
{
    // If a read throws, the lease's destructor gives the hold back and swallows any further error,
    // so the original one is reported.
    StrikeListShares::Lease lease = StrikeListShares::instance().acquire(corretora, ativo, duracao);
    for (int read = 0; read < kQuoteReads; ++read) {
        const std::optional<double> quote = corretora.get_digital_current_profit(ativo, duracao);
        // A quote of 0 is treated like a missing one and read again; if no read succeeds, percent
        // keeps the caller's value.
        if (quote && *quote != 0) {
            percent = truncatedPercent(*quote);
            break;
        }
        Clock::instance().sleep_for(std::chrono::seconds(1));
    }
    // Released explicitly so that a failed unsubscription reaches the caller's error report, which
    // the destructor would hide.
    lease.release();
}

int turboBinaryPercent(const ProfitMap& profits, const std::string& ativo, int duracao)
{
    // Both "turbo" and "binary" must be present, even though only one is returned; a missing one
    // throws.
    const auto& kinds = named_entry(profits, ativo);
    const int turbo = percent_from_fraction(named_entry(kinds, "turbo"));
    const int binary = percent_from_fraction(named_entry(kinds, "binary"));
    // Below 15 turbo is preferred, from 15 on binary, and the other one steps in when the
    // preferred is not positive. With duracao 5, turbo 0 and binary 0.5 the result is 50.
    if (duracao < 15) {
        return turbo > 0 ? turbo : binary;
    }
    return binary > 0 ? binary : turbo;
}

PayoutPair payout(const std::function<void(int&)>& readDigital, const std::function<ProfitMap()>& profits,
    const std::string& ativo, int duracao)
{
    PayoutPair pair;
    try {
        // The digital field is passed by reference, so a percent stored before an exception
        // survives it.
        readDigital(pair.digital);
    } catch (const std::exception& error) {
        reportPayoutError(error, kDigitalCode);
    }
    try {
        pair.turbo_binary = turboBinaryPercent(profits(), ativo, duracao);
    } catch (const std::exception& error) {
        reportPayoutError(error, kTurboBinaryCode);
    }
    return pair;
}

OpenFlags openFlags(const OpenTimeMap& openTimes, const std::string& ativo)
{
    // A missing kind, asset or "open" entry counts as closed and raises no error.
    const auto isOpen = [&](const std::string& kind) {
        const auto part = openTimes.find(kind);
        if (part == openTimes.end()) {
            return false;
        }
        const auto asset = part->second.find(ativo);
        if (asset == part->second.end()) {
            return false;
        }
        const auto open = asset->second.find("open");
        return open != asset->second.end() && open->second;
    };
    return OpenFlags { isOpen("digital"), isOpen("turbo"), isOpen("binary") };
}

std::optional<OpenFlags> guardedOpenFlags(const std::function<OpenTimeMap()>& readMap, const std::string& ativo)
{
    // The map is fetched inside the try, so a failed fetch gives an empty result, distinct from
    // flags that are all false.
    try {
        return openFlags(readMap(), ativo);
    } catch (const std::exception& error) {
        append_to_error_file(kInitErrorFile, error.what());
        return std::nullopt;
    }
}

} // namespace

FacadeJson OpenFlags::to_json() const
{
    FacadeJson out = FacadeJson::object();
    out["digital"] = digital;
    out["turbo"] = turbo;
    out["binary"] = binary;
    return out;
}

int percent_from_fraction(double fraction)
{
    return truncatedPercent(fraction * 100);
}

PayoutPair busca_payout(TradingFacade& corretora, const std::string& ativo, int duracao)
{
    return payout([&](int& digital) { readDigitalPercent(corretora, ativo, duracao, digital); },
        [&] { return corretora.get_all_profit(); }, ativo, duracao);
}

PayoutPair busca_payout_mt4(const std::string& ativo, int duracao)
{
    return payout(
        [&](int& digital) {
            // The cached digital value is a fraction and needs scaling, whereas the live quote is
            // already in percent.
            const auto cache = globais().payout.snapshot();
            digital = percent_from_fraction(named_entry(named_entry(*cache, "digital"), ativo));
        },
        [] { return *globais().payout_t_and_b.snapshot(); }, ativo, duracao);
}

std::optional<OpenFlags> ativo_aberto(TradingFacade& corretora, const std::string& ativo)
{
    return guardedOpenFlags([&] { return corretora.get_all_open_time(); }, ativo);
}

std::optional<OpenFlags> ativo_aberto_mt4(const std::string& ativo)
{
    return guardedOpenFlags(
        [] {
            const auto cache = globais().abertos.snapshot();
            // Until the first refresh the cache is empty and the check fails.
            static_cast<void>(named_entry(*cache, "digital"));
            // Returned by value, so the flags are evaluated on a separate copy of the cached map.
            return *cache;
        },
        ativo);
}

} // namespace robo
