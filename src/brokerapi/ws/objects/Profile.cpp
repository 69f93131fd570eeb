/*
 * Keeps the account values last set, as JSON, text and numbers, behind one mutex. The small
 * accessors in the header pass their field to get or put, which do the locking for them, while the
 * currency and time zone setters also interpret what they are given.
 */
#include "brokerapi/ws/objects/Profile.h"

#include "util/Numbers.h"
#include "util/Text.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace robo::brokerapi {

Profile::Profile()
    : Base("profile")
{
}

// The field comes in by reference and leaves by value, so the copy is made while the lock is held.
std::optional<Json> Profile::get(const std::optional<Json>& field) const
{
    std::lock_guard lock(m_mutex);
    return field;
}

void Profile::put(std::optional<Json>& field, Json value)
{
    std::lock_guard lock(m_mutex);
    field = std::move(value);
}

void Profile::set_msg(std::optional<Json> value)
{
    std::lock_guard lock(m_mutex);
    m_msg = std::move(value);
}

std::optional<std::string> Profile::currency() const
{
    std::lock_guard lock(m_mutex);
    return m_currency;
}

void Profile::set_currency(const std::string& code)
{
    std::lock_guard lock(m_mutex);
    m_currency = code;
    if (to_upper(code) == "BRL")
        m_minimumAmount = 2;
}

int Profile::minimum_amount() const
{
    std::lock_guard lock(m_mutex);
    return m_minimumAmount;
}

int Profile::time_zone() const
{
    std::lock_guard lock(m_mutex);
    return m_timeZone;
}

void Profile::set_time_zone(double minutes)
{
    // Checked before the lock, so a refused offset leaves the old zone in place. For example, -150
    // minutes is -2.5 hours and is stored as -2.
    const auto hours = whole_part(minutes / 60.0);
    if (!hours || *hours < std::numeric_limits<int>::min() || *hours > std::numeric_limits<int>::max())
        throw std::invalid_argument("time zone offset out of range");
    std::lock_guard lock(m_mutex);
    m_timeZone = static_cast<int>(*hours);
}

} // namespace robo::brokerapi
