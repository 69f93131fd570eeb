#pragma once

#include <cstdint>

namespace robo {

// The place a call came from, for error reports. std::source_location would
// do, but the clang used for the fuzz build lacks it; these builtins exist in
// both compilers.
class SourceLocation
{
public:
    static constexpr SourceLocation current(const char* file = __builtin_FILE(), int line = __builtin_LINE(),
        const char* function = __builtin_FUNCTION()) noexcept
    {
        SourceLocation where;
        where.m_file = file;
        where.m_line = static_cast<std::uint_least32_t>(line);
        where.m_function = function;
        return where;
    }

    constexpr const char* file_name() const noexcept { return m_file; }
    constexpr std::uint_least32_t line() const noexcept { return m_line; }
    constexpr const char* function_name() const noexcept { return m_function; }

private:
    const char* m_file = "";
    std::uint_least32_t m_line = 0;
    const char* m_function = "";
};

} // namespace robo
