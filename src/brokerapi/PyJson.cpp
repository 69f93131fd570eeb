#include "brokerapi/Json.h"

#include "brokerapi/BoundedJson.h"

#include "util/Numbers.h"

#include <cmath>
#include <stdexcept>

namespace robo::brokerapi {

namespace {

// `depth` lists and maps enclose `value`; past the client's bound nothing is written.
void write(const Json& value, std::string& out, std::size_t depth)
{
    if (value.is_structured() && depth >= kJsonDepthLimit)
        throw std::invalid_argument("value nested too deep to send");
    if (value.is_object()) {
        out += '{';
        bool first = true;
        for (const auto& [key, member] : value.items()) {
            if (!first)
                out += ", ";
            first = false;
            out += Json(key).dump(-1, ' ', true);
            out += ": ";
            write(member, out, depth + 1);
        }
        out += '}';
    } else if (value.is_array()) {
        out += '[';
        bool first = true;
        for (const auto& element : value) {
            if (!first)
                out += ", ";
            first = false;
            write(element, out, depth + 1);
        }
        out += ']';
    } else if (value.is_number_float()) {
        // The broker's writer spells floats as the program's own float text
        // (1e15 is "1000000000000000.0", not "1e+15"), and non-finite values by name.
        const double number = value.get<double>();
        if (std::isnan(number))
            out += "NaN";
        else if (std::isinf(number))
            out += number > 0 ? "Infinity" : "-Infinity";
        else
            out += py_repr(number);
    } else {
        // Leaves: ensure_ascii gives the \uXXXX escapes (surrogate pairs beyond the BMP).
        out += value.dump(-1, ' ', true, Json::error_handler_t::replace);
    }
}

} // namespace

std::string py_json_dumps(const Json& value)
{
    std::string out;
    write(value, out, 0);
    return out;
}

} // namespace robo::brokerapi
