#pragma once

#include "robot/RunReporter.h"

#include <QPointer>

#include <functional>
#include <memory>

namespace robo {

class Sinais;

// The core's reporting interface spoken through the window's hub: each call
// becomes one emission of the matching signal on the GUI thread, in the
// calling thread's order. A call made on the GUI thread emits at once. Calls
// from other threads wait in one outbox, in the order they were made, and
// the first into an empty outbox posts the one event that emits them all, so
// a burst of reports (every worker of a minute logging at its order moment)
// costs the GUI thread one wake-up instead of one event per line. Within one
// delivery a redraw request followed by another is dropped: a redraw shows
// the robot state as it is when it runs, so the later one shows all the
// earlier would have. Once the hub is gone the reports are dropped, as the
// interface allows.
class GuiReporter final : public RunReporter
{
public:
    explicit GuiReporter(Sinais* hub);

    void log(const std::string& text) override;
    void status(const std::string& text) override;
    void save_config() override;
    void load_config() override;
    void refresh_dados() override;
    void frame_login_status(const std::string& text, bool success, bool visible) override;
    void frame_config_status(const std::string& text, bool success, bool visible) override;
    void frame_lista_status(const std::string& text, bool success, bool visible) override;

private:
    struct Outbox;
    using Emission = std::function<void(Sinais&)>;
    void deliver(Emission emission, bool redraw = false);

    QPointer<Sinais> m_hub;
    std::shared_ptr<Outbox> m_outbox;
};

} // namespace robo
