#include "util/FolderLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace robo {

namespace {

enum class Lock { Taken, HeldElsewhere, Unavailable };

// flock claims belong to the open file: a second open, even in this process, is refused.
Lock lock_exclusive(int fd)
{
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        return Lock::Taken;
    }
    return errno == EWOULDBLOCK ? Lock::HeldElsewhere : Lock::Unavailable;
}

void close_open(int fd)
{
    if (fd >= 0) {
        ::close(fd);
    }
}

// The claim's file, made when missing. Never through a symbolic link, and
// only a regular file: O_NONBLOCK keeps a FIFO in its place from holding the
// open. -1 when there is none to be had.
int open_claim_file(const std::filesystem::path& file)
{
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) {
        // A folder the robot cannot write may still hold an earlier robot's file.
        fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    }
    struct stat st
    {
    };
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        fd = -1;
    }
    return fd;
}

} // namespace

std::filesystem::path FolderLock::file_in(const std::filesystem::path& dir)
{
    return dir / ".robo.lock";
}

FolderLock::Taken FolderLock::take(const std::filesystem::path& dir)
{
    int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd >= 0) {
        const Lock folder = lock_exclusive(dir_fd);
        if (folder == Lock::HeldElsewhere) {
            ::close(dir_fd);
            return { nullptr, true };
        }
        if (folder == Lock::Unavailable) {
            ::close(dir_fd);
            dir_fd = -1;
        }
    }
    int file_fd = open_claim_file(file_in(dir));
    if (file_fd >= 0) {
        const Lock file = lock_exclusive(file_fd);
        if (file == Lock::HeldElsewhere) {
            ::close(file_fd);
            close_open(dir_fd);
            return { nullptr, true };
        }
        if (file == Lock::Unavailable) {
            ::close(file_fd);
            file_fd = -1;
        }
    }
    if (dir_fd < 0 && file_fd < 0) {
        return {};
    }
    return { std::unique_ptr<FolderLock>(new FolderLock(dir_fd, file_fd)), false };
}

FolderLock::~FolderLock()
{
    close_open(m_fileFd);
    close_open(m_dirFd);
}

} // namespace robo
