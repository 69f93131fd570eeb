#pragma once

#include <filesystem>
#include <memory>

namespace robo {

// A claim on a working folder that one process holds at a time: two robots
// trading from one folder would both place every signal of its list. The
// system frees the claim when its holder ends, a crash included, so a stale
// claim never blocks the next start.
//
// The claim is a lock on the folder itself, which needs only the right to read
// it: a folder the robot may not write is claimed all the same. The claim's
// file is locked too where it can be had, since robots of earlier versions
// claim the folder through it alone; it is never reached through a symbolic
// link, so a link left in its place cannot make the robot create or lock a
// file elsewhere.
class FolderLock
{
public:
    struct Taken
    {
        std::unique_ptr<FolderLock> lock; // null when not taken
        bool held_elsewhere = false; // another process holds it
    };
    // The claim on `dir`. A folder that cannot be locked at all (one the robot
    // may not even read) gives no claim, but is not held elsewhere either.
    static Taken take(const std::filesystem::path& dir);

    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock();

    // The claim's file in `dir`.
    static std::filesystem::path file_in(const std::filesystem::path& dir);

private:
    FolderLock(int dir_fd, int file_fd)
        : m_dirFd(dir_fd)
        , m_fileFd(file_fd)
    {
    }
    int m_dirFd; // -1 when the folder itself could not be locked
    int m_fileFd; // -1 when there is no claim's file to lock
};

} // namespace robo
