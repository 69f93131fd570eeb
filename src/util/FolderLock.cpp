#include "util/FolderLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace robo {

std::filesystem::path FolderLock::file_in(const std::filesystem::path& dir)
{
    return dir / ".robo.lock";
}

FolderLock::Taken FolderLock::take(const std::filesystem::path& dir)
{
    int fd = ::open(file_in(dir).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        // A folder the robot cannot write may still hold another's claim.
        fd = ::open(file_in(dir).c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (fd < 0) {
        return {};
    }
    // flock claims belong to the open file: a second open, even in this process, is refused.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return { nullptr, held };
    }
    return { std::unique_ptr<FolderLock>(new FolderLock(fd)), false };
}

FolderLock::~FolderLock()
{
    ::close(m_fd);
}

} // namespace robo
