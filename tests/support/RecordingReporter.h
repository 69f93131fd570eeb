#pragma once

#include "robot/RunReporter.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace robo::test {

// Keeps every report as one text line ("log: …", "status: …",
// "frame_login_status: <text>|<ok>|<visible>", "refresh_dados"), in call
// order across threads, so a test can compare a run's reports as a list, and
// wakes a test waiting on a run whenever a report arrives.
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

    // Every report on its own line, for a failure message that shows how far a run got.
    std::string transcript() const
    {
        std::string out;
        for (const auto& line : lines()) {
            out += line;
            out += '\n';
        }
        return out;
    }

    // True once `condition` holds, false when the real `timeout` has passed
    // first. `condition` runs without the reporter's lock, so it may read the
    // reports; it is tried at once, after every report, and at least every
    // 50 ms for state that changes without a report.
    bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout) const
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::unique_lock lock(m_mutex);
        for (;;) {
            const std::size_t seen = m_lines.size();
            lock.unlock();
            const bool met = condition();
            lock.lock();
            if (met) {
                return true;
            }
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline) {
                return false;
            }
            m_changed.wait_until(
                lock, std::min(deadline, now + std::chrono::milliseconds(50)), [&] { return m_lines.size() != seen; });
        }
    }

    // Called with each report once it is kept, on the reporting thread.
    // Set before the reports begin.
    std::function<void(const std::string&)> on_report;

private:
    static std::string frame(const char* name, const std::string& text, bool ok, bool visible)
    {
        return std::string(name) + ": " + text + "|" + (ok ? "1" : "0") + "|" + (visible ? "1" : "0");
    }
    void add(std::string line)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_lines.push_back(line);
        }
        m_changed.notify_all();
        if (on_report) {
            on_report(line);
        }
    }

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<std::string> m_lines;
};

} // namespace robo::test
