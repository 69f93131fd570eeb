/*
 * Guards the stake formulas by throwing on an unusable payout; NaN and infinities fail even where
 * zero is allowed.
 */
#include "gerenciamento/MoneyManagementError.h"

#include "util/Numbers.h"

#include <cmath>

namespace robo {

void check_payout(double payout, bool allow_zero)
{
    const bool valid = std::isfinite(payout) && (allow_zero ? payout >= 0.0 : payout > 0.0);
    if (!valid)
        throw MoneyManagementError("payout inválido: " + py_repr(payout));
}

} // namespace robo
