/*
 * Carries reports from worker threads to the GUI thread, where they become signal emissions. A
 * report is wrapped in a function that emits its signal; on the hub's thread it runs at once,
 * elsewhere it joins a list guarded by the outbox mutex. One queued event then takes the whole
 * list and runs it.
 */
#include "gui/GuiReporter.h"
#include "gui/QtText.h"

#include "gui/Sinais.h"

#include <QThread>

#include <mutex>
#include <vector>

namespace robo {

struct GuiReporter::Outbox
{
    struct Entry
    {
        Emission emission;
        bool redraw = false;
    };

    std::mutex mutex;
    std::vector<Entry> entries; // under mutex

    // GUI thread: emits everything waiting, in order.
    void deliver(Sinais& hub)
    {
        std::vector<Entry> taken;
        {
            std::lock_guard lock(mutex);
            // Swapping empties the list under the lock and lets the emissions run without it, so
            // workers can go on reporting meanwhile. The next queued report finds the list empty
            // and posts a new event.
            taken.swap(entries);
        }
        // The size stands for "no redraw found". For log, redraw, log, redraw the last redraw is
        // index 3, so index 1 is skipped and both logs go out.
        std::size_t lastRedraw = taken.size();
        for (std::size_t i = taken.size(); i-- > 0;) {
            if (taken[i].redraw) {
                lastRedraw = i;
                break;
            }
        }
        for (std::size_t i = 0; i < taken.size(); ++i) {
            if (!taken[i].redraw || i == lastRedraw)
                taken[i].emission(hub);
        }
    }
};

GuiReporter::GuiReporter(Sinais* hub)
    : m_hub(hub)
    , m_outbox(std::make_shared<Outbox>())
{
}

void GuiReporter::deliver(Emission emission, bool redraw)
{
    Sinais* hub = m_hub.data();
    if (!hub)
        return;
    if (QThread::currentThread() == hub->thread()) {
        emission(*hub);
        return;
    }
    bool first = false;
    {
        std::lock_guard lock(m_outbox->mutex);
        // Tested and filled under one hold of the lock, so two callers cannot both find the same
        // list empty and post twice.
        first = m_outbox->entries.empty();
        m_outbox->entries.push_back({ std::move(emission), redraw });
    }
    if (first) {
        // Run by the hub's thread; dropped with the hub.
        QMetaObject::invokeMethod(
            hub, [outbox = m_outbox, hub] { outbox->deliver(*hub); }, Qt::QueuedConnection);
    }
}

void GuiReporter::log(const std::string& text)
{
    // The text is converted before queuing, so the emission does not depend on the caller's string
    // staying alive.
    deliver([text = qtext(text)](Sinais& hub) { emit hub.log(text); });
}

void GuiReporter::status(const std::string& text)
{
    deliver([text = qtext(text)](Sinais& hub) { emit hub.status(text); });
}

void GuiReporter::save_config()
{
    deliver([](Sinais& hub) { emit hub.save_config(); });
}

void GuiReporter::load_config()
{
    deliver([](Sinais& hub) { emit hub.load_config(); });
}

void GuiReporter::refresh_dados()
{
    deliver([](Sinais& hub) { emit hub.refresh_dados(); }, true);
}

void GuiReporter::frame_login_status(const std::string& text, bool success, bool visible)
{
    deliver(
        [text = qtext(text), success, visible](Sinais& hub) { emit hub.frame_login_status(text, success, visible); });
}

void GuiReporter::frame_config_status(const std::string& text, bool success, bool visible)
{
    deliver(
        [text = qtext(text), success, visible](Sinais& hub) { emit hub.frame_config_status(text, success, visible); });
}

void GuiReporter::frame_lista_status(const std::string& text, bool success, bool visible)
{
    deliver(
        [text = qtext(text), success, visible](Sinais& hub) { emit hub.frame_lista_status(text, success, visible); });
}

} // namespace robo
