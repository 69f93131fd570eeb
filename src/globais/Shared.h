#pragma once

#include <memory>
#include <mutex>
#include <utility>

namespace robo {

// A variable of the robot state that threads replace as a whole (a list, a
// map, a text): readers get a consistent snapshot, never a value half
// replaced, and update() applies a change so that concurrent changes never
// lose each other. snapshot() and store() hold the lock only for the pointer
// swap; update() also runs its change, on a copy, under it.
template <typename T> class Shared
{
public:
    explicit Shared(T initial = T {})
        : m_value(std::make_shared<const T>(std::move(initial)))
    {
    }

    std::shared_ptr<const T> snapshot() const
    {
        std::lock_guard lock(m_mutex);
        return m_value;
    }

    T get() const { return *snapshot(); }

    void store(T value)
    {
        auto fresh = std::make_shared<const T>(std::move(value));
        std::lock_guard lock(m_mutex);
        m_value = std::move(fresh);
    }

    // `change` runs on a copy under the lock; keep it short and free of waits.
    template <typename F> void update(F&& change)
    {
        std::lock_guard lock(m_mutex);
        auto next = std::make_shared<T>(*m_value);
        std::forward<F>(change)(*next);
        m_value = std::move(next);
    }

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<const T> m_value;
};

} // namespace robo
