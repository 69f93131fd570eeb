#pragma once

#include <string>

namespace robo {

// How the run and its signal workers report to whoever shows them. The core
// calls it from any thread; the window's implementation hands every call to
// the GUI thread in the order each thread made them. Implementations never
// throw: a report that cannot be shown is dropped, the trade goes on.
class RunReporter
{
public:
    virtual ~RunReporter() = default;

    virtual void log(const std::string& text) = 0;
    virtual void status(const std::string& text) = 0;
    virtual void save_config() = 0;
    virtual void load_config() = 0;
    // The robot state changed (balance, counters, a signal's row): redraw.
    virtual void refresh_dados() = 0;
    virtual void frame_login_status(const std::string& text, bool success, bool visible) = 0;
    virtual void frame_config_status(const std::string& text, bool success, bool visible) = 0;
    virtual void frame_lista_status(const std::string& text, bool success, bool visible) = 0;
};

// Reports nowhere: for a run driven without a window, and the base of
// reporters that only listen for a few of the reports.
class SilentReporter : public RunReporter
{
public:
    void log(const std::string&) override { }
    void status(const std::string&) override { }
    void save_config() override { }
    void load_config() override { }
    void refresh_dados() override { }
    void frame_login_status(const std::string&, bool, bool) override { }
    void frame_config_status(const std::string&, bool, bool) override { }
    void frame_lista_status(const std::string&, bool, bool) override { }
};

} // namespace robo
