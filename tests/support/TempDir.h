#pragma once

#include <filesystem>
#include <string>

namespace robo::test {

// A fresh temporary folder, removed with its content at the end of the scope.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

    static std::string read(const std::filesystem::path& file);
    static void write(const std::filesystem::path& file, const std::string& content);

private:
    std::filesystem::path m_path;
};

// Makes a folder the working directory for the scope and restores the old one.
class WorkingDirScope
{
public:
    explicit WorkingDirScope(const std::filesystem::path& dir);
    ~WorkingDirScope();
    WorkingDirScope(const WorkingDirScope&) = delete;
    WorkingDirScope& operator=(const WorkingDirScope&) = delete;

private:
    std::filesystem::path m_previous;
};

} // namespace robo::test
