#include "DispatchHost.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// Any byte sequence as one incoming frame: the dispatch must not crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static robo::brokerapi::DispatchHost host;
    host.client.on_message(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
