#pragma once

#include "globais/SignalRecord.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace robo {

// The MT4 list as the run's loop watches it four times a second: the file is
// read and parsed again only when its size or modification time moved since
// the last read, since a long list costs far more to parse than to look at.
// An append always changes the size; a rewrite to the same size within one
// tick of the file system's clock goes unseen until the next change.
class Mt4ListFile
{
public:
    explicit Mt4ListFile(std::filesystem::path path);

    // The whole list parsed anew (as geralista_mt4 reads it) on the first
    // call and whenever the file changed; nothing while it stays as it was.
    // A file that is missing or cannot be read gives an empty list and is
    // tried again on the next call.
    std::optional<std::vector<SignalRecordPtr>> read_if_changed();

private:
    struct Stamp
    {
        std::uintmax_t size;
        std::filesystem::file_time_type modified;
        bool operator==(const Stamp&) const = default;
    };

    std::optional<Stamp> stamp() const;

    std::filesystem::path m_path;
    std::optional<Stamp> m_read;
};

} // namespace robo
