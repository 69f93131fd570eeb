#pragma once

#include <filesystem>
#include <memory>

namespace robo {

// A claim on a working folder that one process holds at a time: two robots
// trading from one folder would both place every signal of its list. The
// system frees the claim when its holder ends, a crash included, so a stale
// claim never blocks the next start.
class FolderLock
{
public:
    struct Taken
    {
        std::unique_ptr<FolderLock> lock; // null when not taken
        bool held_elsewhere = false; // another process holds it
    };
    // The claim on `dir`. A folder that cannot hold the claim's file (read-only)
    // gives no claim, but is not held elsewhere either.
    static Taken take(const std::filesystem::path& dir);

    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock();

    // The claim's file in `dir`.
    static std::filesystem::path file_in(const std::filesystem::path& dir);

private:
    explicit FolderLock(int fd)
        : m_fd(fd)
    {
    }
    int m_fd;
};

} // namespace robo
