/*
 * Loads a file into a string through one stream-buffer copy, turning folders away before a stream
 * is opened.
 */
#include "util/ReadFile.h"

#include <fstream>
#include <sstream>

namespace robo {

std::optional<std::string> read_file(const std::filesystem::path& file)
{
    std::error_code error;
    if (std::filesystem::is_directory(file, error)) {
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream bytes;
    // An empty file sets failbit on `bytes` alone, so it still yields an empty string.
    bytes << in.rdbuf();
    if (in.bad()) {
        return std::nullopt;
    }
    return std::move(bytes).str();
}

} // namespace robo
