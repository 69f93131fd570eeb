#pragma once

#include "robot/RunReporter.h"

#include <QPointer>

namespace robo {

class Sinais;

// The core's reporting interface spoken through the window's hub: each call
// becomes one emission of the matching signal, so it reaches the GUI thread
// in the emitting thread's order. Once the hub is gone the reports are
// dropped, as the interface allows.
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
    QPointer<Sinais> m_hub;
};

} // namespace robo
