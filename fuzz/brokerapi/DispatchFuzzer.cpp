#include "DispatchHost.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// Any byte sequence as one incoming frame: the dispatch must neither crash
// nor leave the handling marker set.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static robo::brokerapi::DispatchHost host;
    host.client.on_message(std::string_view(reinterpret_cast<const char*>(data), size));
    if (robo::brokerapi::GlobalValue::instance().exclusion().handling())
        __builtin_trap();
    return 0;
}
