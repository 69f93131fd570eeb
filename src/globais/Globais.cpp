/*
 * Builds the robot state with the default configuration and ready-made soros objects, while
 * `manual_obj` starts empty.
 */
#include "globais/Globais.h"

#include "config_models/ConfigDefaults.h"

namespace robo {

Globais::Globais()
    : configs(default_config_record())
    , soros_obj(std::make_shared<Soros>())
    , sorosgale_obj(std::make_shared<sorosgale>())
    , sorosgale2_obj(std::make_shared<sorosgalev3>())
{
}

void Globais::add_ganho(Number profit)
{
    std::lock_guard guard(lock);
    ganho.update([&](Number& total) {
        // An integer total of 3 plus an integer 2 stays the integer 5; plus 0.8 it becomes 3.8.
        if (total.is_int() && profit.is_int()) {
            total
                = Number(static_cast<std::int64_t>(total.as_double()) + static_cast<std::int64_t>(profit.as_double()));
        } else {
            total = Number(total.as_double() + profit.as_double());
        }
    });
}

Globais& globais()
{
    // Initialisation of a local static is thread-safe, so threads racing on the first call get the
    // same object.
    static Globais state;
    return state;
}

} // namespace robo
