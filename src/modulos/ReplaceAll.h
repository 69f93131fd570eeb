#pragma once

#include <string>
#include <string_view>

namespace robo {

// Every occurrence of `what` replaced by `with`, left to right, each match
// taken from the original text only.
inline std::string replace_all(std::string_view text, std::string_view what, std::string_view with)
{
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    for (std::size_t pos = text.find(what); pos != std::string_view::npos; pos = text.find(what, from)) {
        out.append(text.substr(from, pos - from)).append(with);
        from = pos + what.size();
    }
    return out.append(text.substr(from));
}

} // namespace robo
