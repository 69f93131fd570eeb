#include "funcoes/ErrorFiles.h"

#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>

namespace robo {

void append_to_error_file(std::string_view file, std::string_view text)
{
    static std::mutex appendMutex;
    const std::lock_guard lock(appendMutex);
    std::ofstream out { std::string(file), std::ios::out | std::ios::app };
    out << text;
    out.close();
    if (!out) {
        throw std::runtime_error("could not write " + std::string(file));
    }
}

} // namespace robo
