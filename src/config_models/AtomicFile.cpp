#include "config_models/AtomicFile.h"

#include <atomic>
#include <cstdio>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#else
#include <unistd.h>
#endif

namespace robo {

namespace {

std::filesystem::path temporaryBeside(const std::filesystem::path& target)
{
    static std::atomic<unsigned> counter{0};
#ifdef _WIN32
    const auto pid = _getpid();
#else
    const auto pid = getpid();
#endif
    std::filesystem::path temp = target;
    temp += ".tmp-" + std::to_string(pid) + "-" + std::to_string(counter++);
    return temp;
}

bool flushToDisk(std::FILE* file)
{
    if (std::fflush(file) != 0) {
        return false;
    }
#ifdef _WIN32
    return _commit(_fileno(file)) == 0;
#else
    return fsync(fileno(file)) == 0;
#endif
}

} // namespace

bool write_file_atomically(const std::filesystem::path& target, std::string_view content)
{
    const auto temp = temporaryBeside(target);
    std::FILE* file = std::fopen(temp.string().c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(content.data(), 1, content.size(), file) == content.size();
    const bool synced = written && flushToDisk(file);
    const bool closed = std::fclose(file) == 0;

    std::error_code ec;
    if (synced && closed) {
        std::filesystem::rename(temp, target, ec);
        if (!ec) {
            return true;
        }
    }
    std::filesystem::remove(temp, ec);
    return false;
}

} // namespace robo
