/*
 * Makes a uniquely named folder under the system's temporary path and switches the process's
 * working directory, each undone by a destructor. Static helpers read and write whole files in
 * binary, so bytes pass unchanged.
 */
#include "support/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace robo::test {

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "robo-test-XXXXXX").string();
    // mkdtemp fills in the six X's in place, so pattern names the real folder only after this
    // call.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    m_path = pattern;
}

TempDir::~TempDir()
{
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

std::string TempDir::read(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void TempDir::write(const std::filesystem::path& file, const std::string& content)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << content;
}

WorkingDirScope::WorkingDirScope(const std::filesystem::path& dir)
    : m_previous(std::filesystem::current_path())
{
    std::filesystem::current_path(dir);
}

WorkingDirScope::~WorkingDirScope()
{
    // The error_code overload keeps a failed restore from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::current_path(m_previous, ec);
}

} // namespace robo::test
