#include "robot/execution/StepPasses.h"

#include "globais/Globais.h"
#include "util/Numbers.h"
#include "util/PassBell.h"

#include <algorithm>
#include <cstdint>
#include <mutex>

namespace robo::execution {

namespace {

// Whether the profit stands at a stop level by any of the robot's readings
// of it (plain or rounded to cents): a pass then decides which, if any.
bool atStopLevel(double ganho, double win, double loss)
{
    return ganho >= win || ganho <= loss || round2(ganho) >= round2(win) || round2(ganho) <= round2(loss);
}

// What the passes look at that a pass of its own would not see change: the
// stop request, a stop level reached and the overlap lock's holder. (A lost
// connection rings the bell itself.)
std::uint64_t lookForThePasses()
{
    Globais& state = globais();
    const bool stop = state.parar_aplicativo.load();
    const bool level = atStopLevel(
        state.ganho.get().as_double(), state.stop_win_valor.get().as_double(), state.stop_loss_valor.get().as_double());
    bool locked = false;
    int holder = -1;
    {
        const std::lock_guard guard(state.lock);
        locked = state.trava_seguranca.load();
        holder = state.trava_seguranca_name.value_or(-1);
    }
    // Each part has its own bits, so no two sights read the same.
    return (stop ? 1U : 0U) | (level ? 2U : 0U) | (locked ? 4U : 0U)
        | (static_cast<std::uint64_t>(static_cast<std::uint32_t>(holder)) << 3);
}

PassBell& watchedBell()
{
    static PassBell& bell = []() -> PassBell& {
        PassBell::shared().set_watch(&lookForThePasses);
        return PassBell::shared();
    }();
    return bell;
}

// The wall-clock instant at which the clock's own reading in epoch seconds has
// reached `epoch`: rounded up, with a microsecond to spare for the rounding of
// that reading, so a wait that ends there never ends just short of it.
Clock::WallTime wallOf(double epoch)
{
    using namespace std::chrono;
    return Clock::WallTime(ceil<Clock::WallTime::duration>(duration<double>(epoch)) + microseconds(1));
}

} // namespace

StepPasses::StepPasses(Clock::Duration beat)
    : m_beat(beat)
    , m_seen(watchedBell().rings())
{
}

void StepPasses::wait_until(double moment)
{
    waitUntil(wallOf(moment));
}

void StepPasses::wait_until(Clock::SteadyTime end)
{
    waitUntil(end);
}

template <typename Time> void StepPasses::waitUntil(Time end)
{
    Clock& clock = Clock::instance();
    const Time now = clock.now_as<Time>();
    if (m_beat < PassBell::kBeat) {
        clock.sleep_for(std::clamp<Clock::Duration>(end - now, Clock::Duration::zero(), m_beat));
        return;
    }
    Time until = end;
    if (m_beatAgain) {
        until = std::min(end, now + std::chrono::duration_cast<typename Time::duration>(m_beat));
        m_beatAgain = false;
    }
    watchedBell().wait(m_seen, until);
}

} // namespace robo::execution
