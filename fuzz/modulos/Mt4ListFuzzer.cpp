#include "modulos/LoadList.h"

#include "util/DateTime.h"
#include "util/Text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

// Every record of a partial or whole MT4 read must carry times that read back
// and a direction the broker knows.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    for (const auto& record : robo::parse_mt4_list(content)) {
        if (!robo::parse_datetime(record->datetime) || !record->datetime_key
            || !robo::parse_datetime(*record->datetime_key) || !robo::parse_datetime(record->expiracao)
            || !robo::is_allowed_expiration(record->timeframe)
            || !(robo::iequals(record->direcao, "CALL") || robo::iequals(record->direcao, "PUT"))) {
            std::abort();
        }
    }
    return 0;
}
