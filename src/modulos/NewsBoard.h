#pragma once

#include "modulos/Noticia.h"

#include <atomic>
#include <chrono>
#include <memory>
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
// workers and the window read without a lock and always see a list together
// with its own date.
class NewsBoard
{
public:
    NewsBoard() : m_current(std::make_shared<const NewsSnapshot>()) { }

    std::shared_ptr<const NewsSnapshot> snapshot() const { return m_current.load(); }

    void publish(NewsSnapshot next) { m_current.store(std::make_shared<const NewsSnapshot>(std::move(next))); }

private:
    std::atomic<std::shared_ptr<const NewsSnapshot>> m_current;
};

} // namespace robo
