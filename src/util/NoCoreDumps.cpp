#include "util/NoCoreDumps.h"

#ifdef __linux__
#include <sys/prctl.h>
#endif
#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace robo {

bool forbid_core_dumps() noexcept
{
    bool refused = false;
#ifndef _WIN32
    const rlimit none { 0, 0 };
    refused = setrlimit(RLIMIT_CORE, &none) != 0;
#endif
#ifdef __linux__
    // Not dumpable also keeps a debugger of the same user from attaching.
    refused = prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0 || refused;
#endif
    return !refused;
}

} // namespace robo
