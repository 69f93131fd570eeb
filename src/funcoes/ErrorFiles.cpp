/*
 * Flattens the text with one_line, appends it under a lock and turns a failed append into an
 * exception.
 */
#include "funcoes/ErrorFiles.h"

#include "util/LogLine.h"

#include <mutex>
#include <stdexcept>
#include <string>

namespace robo {

void append_to_error_file(std::string_view file, std::string_view text)
{
    // One mutex serves all file names, so appends to different files also wait for each other.
    static std::mutex appendMutex;
    const std::lock_guard lock(appendMutex);
    if (!append_to_file(std::string(file), one_line(text, kLogLineLimit) + "\n")) {
        throw std::runtime_error("could not write " + std::string(file));
    }
}

} // namespace robo
