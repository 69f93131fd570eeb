#pragma once

#include <exception>

namespace robo::brokerapi {

// Runs one store and swallows any std::exception it throws: a malformed
// field must not stop the rest of the branch.
template <typename Store> void swallowing_exceptions(Store&& store)
{
    try {
        store();
    } catch (const std::exception&) {
    }
}

} // namespace robo::brokerapi
