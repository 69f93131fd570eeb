/*
 * Decides which signal may go on while a sequential model is trading, through a flag and a holder
 * number in globais(). take_and_test() first works out from the options whether the flag applies,
 * then sets, records and tests under one lock, so two workers cannot both find the holder empty.
 * The holder's release clears both values together.
 */
#include "robot/execution/OverlapLock.h"

#include "globais/Globais.h"
#include "robot/execution/ExecutionConfig.h"

#include <mutex>
#include <optional>

namespace robo::execution {

namespace {

enum class FlagRule { Set, SilentEnd, Untouched };

// The first of the four sequential options that is on decides; the fixed
// entry and martingale switches play no part.
FlagRule flagRule(int sorosgale_step)
{
    Globais& state = globais();
    if (switch_on("soros", "soros")) {
        // With nivel 2, levels 0 to 2 set the flag and level 3 ends the worker quietly.
        return state.soros_nivel_atual.load() <= option_int("soros", "nivel") ? FlagRule::Set : FlagRule::SilentEnd;
    }
    if (switch_on("sorosgale", "sorosgale")) {
        return sorosgale_step <= option_int("sorosgale", "nivel") ? FlagRule::Set : FlagRule::SilentEnd;
    }
    if (switch_on("sorosgale", "sorosgale2")) {
        return FlagRule::Set;
    }
    if (switch_on("manual", "manual")) {
        const std::lock_guard guard(state.lock);
        return state.manual_obj && state.manual_obj->cancelar_sinais_prox ? FlagRule::Set : FlagRule::Untouched;
    }
    return FlagRule::Untouched;
}

// Call with state.lock held. A set flag without a holder counts as held by another, since an empty
// optional equals no number.
bool heldByOtherLocked(const Globais& state, int number)
{
    return state.trava_seguranca.load() && state.trava_seguranca_name != number;
}

} // namespace

LockTake take_and_test(int number, int sorosgale_step)
{
    // Worked out before the guard below, because the manual branch of flagRule takes the same
    // lock.
    const FlagRule rule = flagRule(sorosgale_step);
    if (rule == FlagRule::SilentEnd) {
        return LockTake::SilentEnd;
    }
    Globais& state = globais();
    const std::lock_guard guard(state.lock);
    if (rule == FlagRule::Set) {
        state.trava_seguranca = true;
    }
    // A holder already there stays: if 7 is recorded and 9 arrives with the flag set, 9 gets
    // Overlapped.
    if (!state.trava_seguranca_name) {
        state.trava_seguranca_name = number;
    }
    return heldByOtherLocked(state, number) ? LockTake::Overlapped : LockTake::Proceed;
}

bool held_by_other(int number)
{
    Globais& state = globais();
    const std::lock_guard guard(state.lock);
    return heldByOtherLocked(state, number);
}

bool flag_set()
{
    Globais& state = globais();
    const std::lock_guard guard(state.lock);
    return state.trava_seguranca.load();
}

void set_after_amount(int number, bool take_holder)
{
    Globais& state = globais();
    const std::lock_guard guard(state.lock);
    state.trava_seguranca = true;
    if (take_holder) {
        // Replaces a former holder, whose own release then leaves the lock alone.
        state.trava_seguranca_name = number;
    }
}

void release_if_holder(int number)
{
    Globais& state = globais();
    const std::lock_guard guard(state.lock);
    if (state.trava_seguranca_name == number) {
        state.trava_seguranca = false;
        state.trava_seguranca_name.reset();
    }
}

} // namespace robo::execution
