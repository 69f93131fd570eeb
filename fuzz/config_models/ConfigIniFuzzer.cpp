#include "config_models/ConfigChecks.h"
#include "config_models/ConfigDefaults.h"
#include "config_models/ConfigValue.h"
#include "config_models/IniDocument.h"
#include "util/Text.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using robo::ConfigValue;
using robo::IniDocument;

void require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

// Typing a value, saving it and loading it again must give back the same kind
// and value; only numbers beyond the double range may turn into text.
void checkTyping(const std::string& text)
{
    const ConfigValue typed = ConfigValue::from_text(text);
    const ConfigValue reloaded = ConfigValue::from_text(typed.str());
    if (typed.is_double() && !std::isfinite(*typed.to_double())) {
        return;
    }
    require(typed.variant().index() == reloaded.variant().index());
    require(typed == reloaded || (typed.is_double() && std::isnan(*typed.to_double())));
    (void)typed.to_int();
    (void)typed.truthy();
}

std::vector<std::string> layout(const IniDocument& document)
{
    std::vector<std::string> names;
    for (const auto& [section, options] : document) {
        names.push_back("[" + section + "]");
        for (const auto& [name, value] : options) {
            names.push_back(name);
        }
    }
    return names;
}

// A value the user typed, whatever its characters, is saved inside its own
// option: the file read back has the same sections and options.
void checkValueStaysInItsOption(IniDocument document, std::string_view value)
{
    document["LOGIN"]["email"] = std::string(value);
    const auto back = robo::parse_ini(robo::write_ini(document, "\r\n"));
    require(back.document.has_value());
    require(layout(*back.document) == layout(document));
}

} // namespace

// The bytes as the content of "Config.ini": reading, typing and checking it
// must not crash, and whatever was read is written back without change.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const robo::IniParseResult parsed = robo::parse_ini(text);
    if (!parsed.document) {
        require(!parsed.error.empty());
        if (robo::is_valid_utf8(text)) {
            static const IniDocument defaults = *robo::parse_ini(robo::config_default).document;
            checkValueStaysInItsOption(defaults, text);
        }
        return 0;
    }
    const IniDocument& document = *parsed.document;
    (void)robo::first_config_fault(document);
    for (const auto& [section, options] : document) {
        for (const auto& [name, value] : options) {
            checkTyping(value);
        }
    }

    const auto back = robo::parse_ini(robo::write_ini(document));
    require(back.document.has_value());
    require(*back.document == document);
    checkValueStaysInItsOption(document, text);
    return 0;
}
