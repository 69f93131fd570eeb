#pragma once

#include <exception>

namespace robo::brokerapi {

// Runs one store whose failure is ignored: the branch goes on after it.
template <typename Store>
void guarded(Store&& store)
{
    try {
        store();
    } catch (const std::exception&) {
    }
}

} // namespace robo::brokerapi
