/*
 * Replaces a file by writing a temporary file beside it, flushing that to disk and renaming it
 * over the target. Before each write it removes temporaries whose writer process has ended. The
 * process id in the temporary's name links the two halves, so the name built by temporaryBeside
 * and the pattern read by temporaryOf must change together.
 */
#include "config_models/AtomicFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#endif

namespace robo {

namespace {

constexpr std::string_view kTempMark = ".tmp-";

long ownPid()
{
#ifdef _WIN32
    return _getpid();
#else
    return getpid();
#endif
}

std::filesystem::path temporaryBeside(const std::filesystem::path& target)
{
    // The counter keeps writes of one process apart, across threads too: with process id 412 the
    // names end in .tmp-412-0, .tmp-412-1 and so on.
    static std::atomic<unsigned> counter { 0 };
    std::filesystem::path temp = target;
    temp += std::string(kTempMark) + std::to_string(ownPid()) + "-" + std::to_string(counter++);
    return temp;
}

bool allDigits(std::string_view text)
{
    return !text.empty() && text.size() <= 18
        && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The writer's process id when `name` is one of our temporary files beside
// `target` ("<target>.tmp-<pid>-<n>"), else nothing.
std::optional<long> temporaryOf(std::string_view name, std::string_view target)
{
    if (name.size() <= target.size() + kTempMark.size() || name.substr(0, target.size()) != target
        || name.substr(target.size(), kTempMark.size()) != kTempMark) {
        return std::nullopt;
    }
    // For "Config.ini.tmp-412-7" the rest is "412-7", split at the first dash into 412 and 7. A
    // further dash would fall into the second part and fail the digit test.
    const std::string_view rest = name.substr(target.size() + kTempMark.size());
    const std::size_t dash = rest.find('-');
    if (dash == std::string_view::npos || !allDigits(rest.substr(0, dash)) || !allDigits(rest.substr(dash + 1))) {
        return std::nullopt;
    }
    return std::stol(std::string(rest.substr(0, dash)));
}

// A writer still running may be about to rename its file: only a dead one's is a leftover.
bool writerAlive(long pid)
{
    if (pid == ownPid()) {
        return true;
    }
#ifdef _WIN32
    return true;
#else
    // Signal 0 delivers nothing and only tests whether the process exists; EPERM means it exists
    // under another user. Id 0 would address the caller's own process group, so it counts as alive
    // without asking.
    return pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
#endif
}

// Created for the owner alone: the file may hold the account's e-mail.
std::FILE* createPrivate(const std::filesystem::path& path)
{
#ifdef _WIN32
    return std::fopen(path.string().c_str(), "wb");
#else
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        ::close(fd);
    }
    return file;
#endif
}

bool flushToDisk(std::FILE* file)
{
    // The stdio buffer has to be emptied first: the sync below covers only bytes the system
    // already holds.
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

void remove_leftover_temporaries(const std::filesystem::path& target)
{
    std::error_code ec;
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    const std::string name = target.filename().string();
    // Paths are gathered first and removed after the loop, so the folder is not changed under the
    // running iterator.
    std::vector<std::filesystem::path> leftovers;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::optional<long> pid = temporaryOf(it->path().filename().string(), name);
        if (pid && !writerAlive(*pid) && it->is_regular_file(ec)) {
            leftovers.push_back(it->path());
        }
    }
    for (const auto& leftover : leftovers) {
        std::filesystem::remove(leftover, ec);
    }
}

bool write_file_atomically(const std::filesystem::path& target, std::string_view content)
{
    remove_leftover_temporaries(target);
    const auto temp = temporaryBeside(target);
    std::FILE* file = createPrivate(temp);
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(content.data(), 1, content.size(), file) == content.size();
    const bool synced = written && flushToDisk(file);
    // Closing comes after a failed write as well, to release the handle, and its result counts
    // because a late write error can surface here.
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
