/*
 * Stores the amounts in a vector whose index is the level number, and builds the text keys on
 * demand.
 */
#include "gerenciamento/LevelLadder.h"

#include "gerenciamento/MoneyManagementError.h"

#include <cassert>
#include <utility>

namespace robo {

LevelLadder::LevelLadder(std::string prefix, double level0)
    : m_prefix(std::move(prefix))
    , m_amounts { level0 }
{
}

std::string LevelLadder::key(int level) const
{
    return m_prefix + std::to_string(level);
}

double LevelLadder::at(int level) const
{
    if (level < 0 || level >= size())
        throw MoneyManagementError("nível inexistente: " + key(level));
    return m_amounts[static_cast<std::size_t>(level)];
}

void LevelLadder::set(int level, double amount)
{
    // The level may be at most one past the end: with three levels, 0 to 2 overwrite and 3
    // appends, which keeps the ladder free of gaps.
    assert(level >= 0 && level <= size());
    if (level < size())
        m_amounts[static_cast<std::size_t>(level)] = amount;
    else
        m_amounts.push_back(amount);
}

void LevelLadder::reset(double level0)
{
    m_amounts.assign(1, level0);
}

} // namespace robo
