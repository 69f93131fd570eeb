/*
 * Decides from one snapshot of the money values whether a run has to stop and which cause to name.
 * Both deciders share the two rounded comparisons and differ only in whether the loss level or the
 * flag is asked first.
 */
#include "robot/control/StopRules.h"

#include "globais/Globais.h"
#include "util/Numbers.h"

namespace robo {

namespace {

bool winReached(const StopLevels& l)
{
    return round2(l.ganho.as_double()) >= round2(l.stop_win_valor.as_double());
}

bool lossReached(const StopLevels& l)
{
    // The level is on the same signed scale as ganho: at a level of -20, a ganho of -19.996 rounds
    // to -20 and counts as reached.
    return round2(l.ganho.as_double()) <= round2(l.stop_loss_valor.as_double());
}

} // namespace

StopLevels StopLevels::current()
{
    Globais& state = globais();
    return StopLevels { state.ganho.get(), state.stop_win_valor.get(), state.stop_loss_valor.get(),
        state.pre_stop_loss.load() };
}

StopCause stop_requested_by(const StopLevels& levels)
{
    if (winReached(levels)) {
        return StopCause::StopWin;
    }
    if (lossReached(levels)) {
        return StopCause::StopLoss;
    }
    return levels.pre_stop_loss ? StopCause::PreStopLoss : StopCause::None;
}

StopCause stop_summary_cause(const StopLevels& levels)
{
    if (winReached(levels)) {
        return StopCause::StopWin;
    }
    if (levels.pre_stop_loss) {
        return StopCause::PreStopLoss;
    }
    return lossReached(levels) ? StopCause::StopLoss : StopCause::None;
}

} // namespace robo
