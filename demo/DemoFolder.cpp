/*
 * Turns a demo plan into the files a robot run reads: hosts, CA, configuration and signal list,
 * plus optional copies of the list for a list server. prepare_demo_folder drives the rest and does
 * the writing; the helpers only build text and names. The day of the first signal goes into both
 * the configuration and the served file names, so the two agree. The first failure stops the work
 * and is returned as a message.
 */
#include "demo/DemoFolder.h"

#include "brokersim/ListRoutes.h"
#include "config_models/AtomicFile.h"
#include "config_models/ConfigDefaults.h"
#include "config_models/IniDocument.h"
#include "globais/DadosRobot.h"
#include "util/ReadFile.h"
#include "util/Text.h"

#include <chrono>

namespace robo::demo {

namespace {

namespace fs = std::filesystem;

PrepareResult failed(const fs::path& file)
{
    return { false, "não foi possível escrever " + file.string() };
}

// Feeds both nivel_lista and the list keys, so the two change together.
constexpr int kListLevel = 1;

std::string servidores_text(const std::string& host, bool list_server)
{
    std::string text = "[SERVIDORES]\n";
    for (const char* key : { "corretora", "autenticacao", "eventos" }) {
        text += std::string(key) + " = " + host + "\n";
    }
    if (list_server) {
        text += "listas = https://" + host + "/listas\nnivel_lista = " + std::to_string(kListLevel) + "\n";
    }
    return text;
}

// Floors to whole days first, since year_month_day converts only from a day-precision time; 23:59
// on 7 March gives 7.
int day_of(const LocalDateTime& when)
{
    return static_cast<int>(
        static_cast<unsigned>(std::chrono::year_month_day { std::chrono::floor<std::chrono::days>(when) }.day()));
}

} // namespace

std::vector<std::string> demo_list_file_names(int day)
{
    std::string product;
    for (const char c : to_lower(dados_robot::nome)) {
        if (c != ' ') {
            product += c;
        }
    }
    std::vector<std::string> names;
    for (const char* period : { "1m", "5m", "15m", "30m", "1h" }) {
        // With day 7 and period 5m the key is the product name followed by "_lista:1:7:5m:smg".
        const std::string key
            = product + "_lista:" + std::to_string(kListLevel) + ":" + std::to_string(day) + ":" + period + ":smg";
        names.push_back(sim::list_file_name(key));
    }
    return names;
}

std::string demo_config_text(const std::string& email, int day, DemoLayout layout)
{
    // Relies on config_default parsing: the document is dereferenced at once.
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
        return { false, "não foi possível ler " + plan.ca_file.string() };
    }
    // front() needs a non-empty list, so an empty one falls back to day 1.
    const int day = plan.signal_list.empty() ? 1 : day_of(plan.signal_list.front().when);
    const std::string list
        = plan.layout == DemoLayout::Mt4 ? mt4_list_text(plan.signal_list) : standard_list_text(plan.signal_list);
    const std::pair<const char*, std::string> files[] = {
        { "Servidores.ini", servidores_text(plan.broker_host, plan.list_server_dir.has_value()) },
        { "cacert.pem", *ca },
        { "Config.ini", demo_config_text(plan.email, day, plan.layout) },
        { "lista.txt", list },
    };
    // Files are replaced one by one, so a failure midway leaves new files beside old ones.
    for (const auto& [name, content] : files) {
        if (!write_file_atomically(plan.dir / name, content)) {
            return failed(plan.dir / name);
        }
    }
    if (plan.list_server_dir) {
        // A failure here stays in error until the loop's first pass, so the message names a list
        // file, not the folder.
        fs::create_directories(*plan.list_server_dir, error);
        // The list server files the time-first layout only.
        const std::string served = standard_list_text(plan.signal_list);
        for (const auto& name : demo_list_file_names(day)) {
            if (error || !write_file_atomically(*plan.list_server_dir / name, served)) {
                return failed(*plan.list_server_dir / name);
            }
        }
    }
    return { true, {} };
}

} // namespace robo::demo
