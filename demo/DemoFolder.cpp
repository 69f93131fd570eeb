#include "demo/DemoFolder.h"

#include "config_models/AtomicFile.h"
#include "config_models/ConfigDefaults.h"
#include "config_models/IniDocument.h"

#include <chrono>
#include <fstream>
#include <sstream>

namespace robo::demo {

namespace {

namespace fs = std::filesystem;

PrepareResult failed(const fs::path& file)
{
    return {false, "não foi possível escrever " + file.string()};
}

std::string servidores_text(const std::string& host)
{
    std::string text = "[SERVIDORES]\n";
    for (const char* key : {"corretora", "autenticacao", "eventos"}) {
        text += std::string(key) + " = " + host + "\n";
    }
    return text;
}

std::optional<std::string> read_file(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return std::move(bytes).str();
}

} // namespace

std::string demo_config_text(const std::string& email, int day, DemoLayout layout)
{
    IniDocument document = *parse_ini(config_default).document;
    document["LOGIN"]["email"] = email;
    document["LOGIN"]["modo"] = "demo";
    document["GERENCIAMENTO"]["dia"] = std::to_string(day);
    document["MT4"]["mt4"] = layout == DemoLayout::Mt4 ? "True" : "False";
    document["MT4"]["local"] = "./lista.txt";
    document["NOTICIA"]["nao_op_perto"] = "False";
    document["TENDENCIA"]["nao_op_contra"] = "False";
    document["RESULTADO"]["tipo"] = "corretora";
    return write_ini(document);
}

PrepareResult prepare_demo_folder(const DemoFolderPlan& plan)
{
    std::error_code error;
    fs::create_directories(plan.dir, error);
    if (error) {
        return failed(plan.dir);
    }
    const auto ca = read_file(plan.ca_file);
    if (!ca) {
        return {false, "não foi possível ler " + plan.ca_file.string()};
    }
    const int day = plan.signals.empty()
                        ? 1
                        : static_cast<int>(static_cast<unsigned>(
                              std::chrono::year_month_day{std::chrono::floor<std::chrono::days>(plan.signals.front().when)}
                                  .day()));
    const std::string list = plan.layout == DemoLayout::Mt4 ? mt4_list_text(plan.signals)
                                                            : standard_list_text(plan.signals);
    const std::pair<const char*, std::string> files[] = {
        {"Servidores.ini", servidores_text(plan.broker_host)},
        {"cacert.pem", *ca},
        {"Config.ini", demo_config_text(plan.email, day, plan.layout)},
        {"lista.txt", list},
    };
    for (const auto& [name, content] : files) {
        if (!write_file_atomically(plan.dir / name, content)) {
            return failed(plan.dir / name);
        }
    }
    return {true, {}};
}

} // namespace robo::demo
