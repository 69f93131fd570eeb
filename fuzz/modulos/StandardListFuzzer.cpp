#include "modulos/LoadList.h"

#include "util/DateTime.h"
#include "util/Text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

// The first byte picks the chosen day (0 to 33, so days that never exist are
// tried too); the rest is the list file. Every record made must carry a time
// that reads back, fall on the chosen day and hold a direction the broker knows.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const int dia = data[0] % 34;
    const std::string_view content(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto records = robo::parse_standard_list(content, dia);
    if (!records) {
        return 0;
    }
    for (const auto& record : *records) {
        const auto when = robo::parse_datetime(record->datetime);
        if (!when || !robo::parse_datetime(record->expiracao) || robo::format_datetime(*when, "%S") != "00"
            || std::atoi(robo::format_datetime(*when, "%d").c_str()) != dia
            || !robo::is_allowed_expiration(record->timeframe)
            || !(robo::iequals(record->direcao, "CALL") || robo::iequals(record->direcao, "PUT"))) {
            std::abort();
        }
    }
    return 0;
}
