#pragma once

#include "robot/control/RunWindow.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace robo::test {

// Records every window change as one line ("iniciar 0", "tab 2", "save",
// "manual_text Configurações Salvas.|1", …) in call order; the save runs
// `on_save` (to stand for the form's copy into the record) and answers
// `save_writes`.
class FakeRunWindow final : public RunWindow
{
public:
    void set_iniciar_enabled(bool enabled) override { add("iniciar " + flag(enabled)); }
    void set_parar_enabled(bool enabled) override { add("parar " + flag(enabled)); }
    void set_salvar_enabled(bool enabled) override { add("salvar " + flag(enabled)); }
    void set_current_tab(int index) override { add("tab " + std::to_string(index)); }
    bool save_form() override
    {
        add("save");
        if (on_save) {
            on_save();
        }
        return save_writes;
    }
    void show_config_frame() override { add("config_frame"); }
    void set_manual_frame_text(const std::string& text, bool success) override
    {
        add("manual_text " + text + "|" + flag(success));
    }
    void set_manual_frame_visible(bool visible) override { add("manual_frame " + flag(visible)); }

    std::vector<std::string> lines() const
    {
        const std::lock_guard lock(m_mutex);
        return m_lines;
    }

    std::atomic<bool> save_writes { true };
    std::function<void()> on_save;
    std::function<void(const std::string&)> on_change; // after each recorded line

private:
    static std::string flag(bool value) { return value ? "1" : "0"; }
    void add(std::string line)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_lines.push_back(line);
        }
        if (on_change) {
            on_change(line);
        }
    }

    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

} // namespace robo::test
