#pragma once

#include <string>
#include <vector>

namespace robo {

// A precomputed ladder of entry amounts whose level keys are a fixed prefix
// followed by the level number ("mg0", "s3"). Levels are kept in level order
// and always run from 0 without gaps.
class LevelLadder
{
public:
    LevelLadder(std::string prefix, double level0);

    std::string key(int level) const;
    // The amount of `level`; a level the ladder does not hold is an error
    // naming its key.
    double at(int level) const;
    // Overwrites an existing level in place or appends the next one.
    void set(int level, double amount);
    // Drops every level but 0 and sets it to `level0`.
    void reset(double level0);

    int size() const { return static_cast<int>(m_amounts.size()); }
    const std::vector<double>& amounts() const { return m_amounts; }

private:
    std::string m_prefix;
    std::vector<double> m_amounts;
};

} // namespace robo
