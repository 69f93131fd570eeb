#include "robot/control/CancelRemaining.h"

#include "globais/SignalRecordOperations.h"

namespace robo {

void cancelar_restantes(ListLayout layout)
{
    // A time after every slot a list can hold.
    SignalRecord everything;
    everything.datetime = "10:10:00 05/10/2099";
    everything.expiracao = "10:11:00 05/10/2099";
    if (layout == ListLayout::Mt4) {
        cancelar_por_data_mt4(everything, "Desligado.");
    } else {
        cancelar_por_data(everything, "Desligado.");
    }
}

} // namespace robo
