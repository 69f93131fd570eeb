#pragma once

#include "demo/DemoSignals.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace robo::demo {

enum class DemoLayout { Standard, Mt4 };

// What the robot's working folder must hold for a run against the simulated broker.
struct DemoFolderPlan
{
    std::filesystem::path dir;
    std::string broker_host; // "127.0.0.1:PORT", the three broker hosts alike
    std::filesystem::path ca_file; // the simulated broker's throw-away CA
    std::string email; // the demo account; its password is never written here
    DemoLayout layout = DemoLayout::Standard;
    std::vector<DemoSignal> signal_list;
    // The simulated list server's folder: when set, the demo list is filed
    // there under today's keys, level 1, so the list-download window finds it.
    std::optional<std::filesystem::path> list_server_dir;
};

struct PrepareResult
{
    bool ok = false;
    std::string error; // which file could not be written, when !ok
};

// The names under which the list server keeps the demo list of `day`, one
// per period the list-download window offers.
std::vector<std::string> demo_list_file_names(int day);

// Writes "Servidores.ini", "cacert.pem", "Config.ini" and "lista.txt" into the
// folder (made when missing), replacing what a former demo left there. The
// configuration is the default one with the demo e-mail, today's day for the
// list, the layout, and the news and trend filters off: the demo has no
// calendar page, and the simulated market's candles would make the trend
// filter drop signals at random. Results are read from the broker.
PrepareResult prepare_demo_folder(const DemoFolderPlan& plan);

// The default "Config.ini" text with the demo's choices laid over it.
std::string demo_config_text(const std::string& email, int day, DemoLayout layout);

} // namespace robo::demo
