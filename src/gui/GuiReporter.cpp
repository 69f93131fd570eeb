#include "gui/GuiReporter.h"
#include "gui/QtText.h"

#include "gui/Sinais.h"

namespace robo {

GuiReporter::GuiReporter(Sinais* hub) : m_hub(hub) { }

void GuiReporter::log(const std::string& text)
{
    if (Sinais* hub = m_hub.data())
        emit hub->log(qtext(text));
}

void GuiReporter::status(const std::string& text)
{
    if (Sinais* hub = m_hub.data())
        emit hub->status(qtext(text));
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
        emit hub->frame_login_status(qtext(text), success, visible);
}

void GuiReporter::frame_config_status(const std::string& text, bool success, bool visible)
{
    if (Sinais* hub = m_hub.data())
        emit hub->frame_config_status(qtext(text), success, visible);
}

void GuiReporter::frame_lista_status(const std::string& text, bool success, bool visible)
{
    if (Sinais* hub = m_hub.data())
        emit hub->frame_lista_status(qtext(text), success, visible);
}

} // namespace robo
