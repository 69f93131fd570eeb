#pragma once

#include "robot/RunContext.h"

namespace robo {

// Every record of the schedule not yet cancelled gets the status
// "Cancelado: Desligado." and is marked cancelled, found by the layout's own
// slot key; records already cancelled (finished ones included) keep theirs.
void cancelar_restantes(ListLayout layout);

} // namespace robo
