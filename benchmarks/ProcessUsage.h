#pragma once

// CPU time and memory of this process, with the share of a set of threads
// (the simulated broker's, which runs in the same process) told apart.
#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace robo::bench {

inline double seconds_of(const timeval& t)
{
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// The CPU seconds (user and system) that `who` (RUSAGE_SELF or RUSAGE_THREAD) used.
inline double cpu_seconds(int who)
{
    rusage usage {};
    getrusage(who, &usage);
    return seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
}

// The CPU seconds one thread of this process used, from its stat line; 0 once it has ended.
inline double thread_cpu_seconds(pid_t tid)
{
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) {
        return 0.0;
    }
    // The command name may hold spaces; the fields after it are plain.
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string field;
    double utime = 0;
    double stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) {
            utime = std::stod(field);
        } else if (i == 15) {
            stime = std::stod(field);
        }
    }
    return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

inline std::set<pid_t> thread_ids()
{
    std::set<pid_t> ids;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        ids.insert(static_cast<pid_t>(std::stol(entry.path().filename().string())));
    }
    return ids;
}

// A field of /proc/self/status in kB, or a count ("VmRSS", "VmHWM", "Threads").
inline double status_field(const std::string& name)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(name + ":", 0) == 0) {
            return std::stod(line.substr(name.size() + 1));
        }
    }
    return 0.0;
}

// The resident memory of this process, in MiB.
inline double resident_mib()
{
    return status_field("VmRSS") / 1024.0;
}

// CPU used between two moments, by the whole process, by the calling
// (GUI) thread and by the threads listed as not the robot's.
class UsageWindow
{
public:
    explicit UsageWindow(std::set<pid_t> others)
        : m_others(std::move(others))
    {
    }

    void open()
    {
        m_start = sample();
        m_open = true;
    }
    void close()
    {
        if (!m_open) {
            return;
        }
        const Sample end = sample();
        m_wall += end.wall - m_start.wall;
        m_process += end.process - m_start.process;
        m_gui += end.gui - m_start.gui;
        m_otherCpu += end.others - m_start.others;
        m_open = false;
    }
    bool is_open() const { return m_open; }

    double wall_seconds() const { return m_wall; }
    // Percent of one core.
    double robot_percent() const { return m_wall > 0 ? 100 * (m_process - m_otherCpu) / m_wall : 0; }
    double gui_percent() const { return m_wall > 0 ? 100 * m_gui / m_wall : 0; }
    double others_percent() const { return m_wall > 0 ? 100 * m_otherCpu / m_wall : 0; }

private:
    struct Sample
    {
        double wall = 0;
        double process = 0;
        double gui = 0;
        double others = 0;
    };

    Sample sample() const
    {
        Sample s;
        s.wall = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        s.process = cpu_seconds(RUSAGE_SELF);
        s.gui = cpu_seconds(RUSAGE_THREAD);
        for (const pid_t tid : m_others) {
            s.others += thread_cpu_seconds(tid);
        }
        return s;
    }

    std::set<pid_t> m_others;
    Sample m_start;
    bool m_open = false;
    double m_wall = 0;
    double m_process = 0;
    double m_gui = 0;
    double m_otherCpu = 0;
};

} // namespace robo::bench
