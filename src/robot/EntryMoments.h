#pragma once

#include "util/Clock.h"
#include "util/MomentGate.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace robo {

// The order moments of a run's entries that are still to be sent. An entry
// and a result reading often fall due at the same moment: with the usual
// delays an option bought at 58 s is read at 58 s a minute later, while that
// minute's entries go out. The reading gives way, since an entry a few
// milliseconds late is late at the broker and a reading is not.
class EntryMoments
{
public:
    // An entry's moment, held from its wait until its order has been placed.
    class Held
    {
    public:
        Held(EntryMoments& owner, double moment);
        ~Held();
        Held(Held&& other) noexcept;
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
        Held& operator=(Held&&) = delete;

        void release();

        // The gate the orders of this moment pass through: each is handed in
        // ahead of the moment and all of them are queued when it comes.
        MomentGate* gate() const { return m_gate.get(); }

    private:
        EntryMoments* m_owner;
        std::multiset<double>::iterator m_position;
        std::shared_ptr<MomentGate> m_gate;
    };

    // `moment` in epoch seconds.
    [[nodiscard]] Held hold(double moment);

    // Waits until `moment` (epoch seconds) has come and no entry due within
    // the half second up to it is still to be sent, or until `bound` past the
    // moment; false in that case. A reading that finds the entries of its
    // moment held sleeps until the last of them is placed, without waking at
    // the moment itself, when those entries need every core.
    bool give_way(double moment, Clock::Duration bound);

private:
    bool entryDue(double moment) const; // under m_mutex

    std::mutex m_mutex;
    std::condition_variable m_released;
    std::multiset<double> m_moments; // under m_mutex
    std::map<double, std::shared_ptr<MomentGate>> m_gates; // one per held moment, under m_mutex
};

} // namespace robo
