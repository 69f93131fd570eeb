#include "brokerapi/Json.h"

namespace robo::brokerapi {

namespace {

void write(const Json& value, std::string& out)
{
    if (value.is_object()) {
        out += '{';
        bool first = true;
        for (const auto& [key, member] : value.items()) {
            if (!first)
                out += ", ";
            first = false;
            out += Json(key).dump(-1, ' ', true);
            out += ": ";
            write(member, out);
        }
        out += '}';
    } else if (value.is_array()) {
        out += '[';
        bool first = true;
        for (const auto& element : value) {
            if (!first)
                out += ", ";
            first = false;
            write(element, out);
        }
        out += ']';
    } else {
        // Leaves: ensure_ascii gives the \uXXXX escapes (surrogate pairs beyond the BMP).
        out += value.dump(-1, ' ', true, Json::error_handler_t::replace);
    }
}

} // namespace

std::string py_json_dumps(const Json& value)
{
    std::string out;
    write(value, out);
    return out;
}

} // namespace robo::brokerapi
