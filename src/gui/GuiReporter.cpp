#include "gui/GuiReporter.h"

#include "gui/Sinais.h"

namespace robo {

namespace {

QString toQString(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

} // namespace

GuiReporter::GuiReporter(Sinais* hub) : m_hub(hub) { }

void GuiReporter::log(const std::string& text)
{
    if (Sinais* hub = m_hub.data())
        emit hub->log(toQString(text));
}

void GuiReporter::status(const std::string& text)
{
    if (Sinais* hub = m_hub.data())
        emit hub->status(toQString(text));
}

void GuiReporter::save_config()
{
    if (Sinais* hub = m_hub.data())
        emit hub->save_config();
}

void GuiReporter::load_config()
{
    if (Sinais* hub = m_hub.data())
        emit hub->load_config();
}

void GuiReporter::refresh_dados()
{
    if (Sinais* hub = m_hub.data())
        emit hub->refresh_dados();
}

void GuiReporter::frame_login_status(const std::string& text, bool success, bool visible)
{
    if (Sinais* hub = m_hub.data())
        emit hub->frame_login_status(toQString(text), success, visible);
}

void GuiReporter::frame_config_status(const std::string& text, bool success, bool visible)
{
    if (Sinais* hub = m_hub.data())
        emit hub->frame_config_status(toQString(text), success, visible);
}

void GuiReporter::frame_lista_status(const std::string& text, bool success, bool visible)
{
    if (Sinais* hub = m_hub.data())
        emit hub->frame_lista_status(toQString(text), success, visible);
}

} // namespace robo
