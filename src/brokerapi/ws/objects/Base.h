#pragma once

#include <optional>
#include <string>

namespace robo::brokerapi::objects {

// Common root of the objects that keep what the broker last reported. The
// name is fixed by the derived object and never changes afterwards.
class Base
{
public:
    Base() = default;
    virtual ~Base() = default;
    Base(const Base&) = delete;
    Base& operator=(const Base&) = delete;

    const std::optional<std::string>& name() const { return m_name; }

protected:
    explicit Base(std::string name)
        : m_name(std::move(name))
    {
    }

private:
    std::optional<std::string> m_name;
};

} // namespace robo::brokerapi::objects
