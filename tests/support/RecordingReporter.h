#pragma once

#include "robot/RunReporter.h"

#include <mutex>
#include <string>
#include <vector>

namespace robo::test {

// Keeps every report as one text line ("log: …", "status: …",
// "frame_login_status: <text>|<ok>|<visible>", "refresh_dados"), in call
// order across threads, so a test can compare a run's reports as a list.
class RecordingReporter final : public RunReporter
{
public:
    void log(const std::string& text) override { add("log: " + text); }
    void status(const std::string& text) override { add("status: " + text); }
    void save_config() override { add("save_config"); }
    void load_config() override { add("load_config"); }
    void refresh_dados() override { add("refresh_dados"); }
    void frame_login_status(const std::string& text, bool ok, bool visible) override
    {
        add(frame("frame_login_status", text, ok, visible));
    }
    void frame_config_status(const std::string& text, bool ok, bool visible) override
    {
        add(frame("frame_config_status", text, ok, visible));
    }
    void frame_lista_status(const std::string& text, bool ok, bool visible) override
    {
        add(frame("frame_lista_status", text, ok, visible));
    }

    std::vector<std::string> lines() const
    {
        const std::lock_guard lock(m_mutex);
        return m_lines;
    }

    // Only the texts of the log view, in order.
    std::vector<std::string> logs() const
    {
        std::vector<std::string> out;
        for (const auto& line : lines()) {
            if (line.rfind("log: ", 0) == 0) {
                out.push_back(line.substr(5));
            }
        }
        return out;
    }

private:
    static std::string frame(const char* name, const std::string& text, bool ok, bool visible)
    {
        return std::string(name) + ": " + text + "|" + (ok ? "1" : "0") + "|" + (visible ? "1" : "0");
    }
    void add(std::string line)
    {
        const std::lock_guard lock(m_mutex);
        m_lines.push_back(std::move(line));
    }

    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

} // namespace robo::test
