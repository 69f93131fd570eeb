#include "modulos/Mt4ListFile.h"

#include "modulos/LoadList.h"
#include "util/ReadFile.h"

namespace robo {

Mt4ListFile::Mt4ListFile(std::filesystem::path path)
    : m_path(std::move(path))
{
}

std::optional<Mt4ListFile::Stamp> Mt4ListFile::stamp() const
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(m_path, error);
    if (error) {
        return std::nullopt;
    }
    const auto modified = std::filesystem::last_write_time(m_path, error);
    if (error) {
        return std::nullopt;
    }
    return Stamp { size, modified };
}

std::optional<std::vector<SignalRecordPtr>> Mt4ListFile::read_if_changed()
{
    // Looked at before the read: a write that lands while the file is read
    // leaves a stamp older than the content, so the next call reads again.
    const std::optional<Stamp> now = stamp();
    if (now && now == m_read) {
        return std::nullopt;
    }
    const auto content = read_file(m_path);
    m_read = content ? now : std::nullopt;
    return content ? parse_mt4_list(*content) : std::vector<SignalRecordPtr> {};
}

} // namespace robo
