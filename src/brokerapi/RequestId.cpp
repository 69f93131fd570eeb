/*
 * Counts atomically from 1, so concurrent callers get different ids.
 */
#include "brokerapi/RequestId.h"

#include <atomic>

namespace robo::brokerapi {

std::int64_t next_request_id()
{
    static std::atomic<std::int64_t> counter { 0 };
    return ++counter;
}

} // namespace robo::brokerapi
