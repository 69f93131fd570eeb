#pragma once

#include "globais/Noticia.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace robo {

// The news list with the local date of the calendar read it came from.
struct NewsSnapshot
{
    std::vector<Noticia> noticias;
    std::optional<std::chrono::year_month_day> dianoticias;
};

// Where the calendar reader publishes the news. A list once published never
// changes; the reader replaces the whole snapshot in one step, so the signal
// workers and the window always see a list together with its own date. The
// lock is held only to copy or swap the pointer, never while a list is read.
class NewsBoard
{
public:
    NewsBoard()
        : m_current(std::make_shared<const NewsSnapshot>())
    {
    }

    std::shared_ptr<const NewsSnapshot> snapshot() const
    {
        std::lock_guard lock(m_mutex);
        return m_current;
    }

    void publish(NewsSnapshot next)
    {
        auto fresh = std::make_shared<const NewsSnapshot>(std::move(next));
        std::lock_guard lock(m_mutex);
        m_current.swap(fresh);
    }

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<const NewsSnapshot> m_current;
};

} // namespace robo
