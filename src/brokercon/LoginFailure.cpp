#include "brokercon/LoginFailure.h"

#include "util/LibraryText.h"
#include "util/ServerSettings.h"

#include <array>
#include <filesystem>
#include <optional>
#include <regex>

namespace robo {

namespace {

namespace fs = std::filesystem;

std::string workingFolder()
{
    std::error_code ec;
    const fs::path folder = fs::current_path(ec);
    return ec ? std::string(".") : folder.string();
}

bool exists(const fs::path& file)
{
    std::error_code ec;
    return fs::exists(file, ec);
}

// "... set corretora in Servidores.ini ..." or "(corretora in Servidores.ini)".
std::string unsetKeyLine(const std::smatch& found)
{
    const std::string key = found[1].str();
    if (!exists(std::string(kServerSettingsFile))) {
        return "Arquivo " + std::string(kServerSettingsFile) + " não encontrado na pasta " + workingFolder()
            + "; nele a chave " + key + " da seção [SERVIDORES] indica a corretora.";
    }
    return std::string(kServerSettingsFile) + ": chave " + key + " da seção [SERVIDORES] não configurada.";
}

std::string trustFileLine(const std::string& file)
{
    if (!exists(file)) {
        return "Arquivo " + file + " não encontrado na pasta " + workingFolder()
            + "; sem ele o robô não se conecta à corretora.";
    }
    return "Arquivo " + file + " inválido: nenhum certificado legível; sem ele o robô não se conecta à corretora.";
}

struct Stage
{
    std::regex english;
    const char* portuguese;
};

// The broker client's own words for the step that failed, at the start of its
// error; what follows them is the library's reason, put in Portuguese by its
// own table.
const std::array<Stage, 7>& stages()
{
    // A name or address as the client quotes it, never a blank or a control character.
    const std::string host = R"(([\w.:\[\]-]+))";
    static const std::array<Stage, 7> table { {
        { std::regex("TLS handshake with " + host + R"( failed: certificate verify failed; )"), "TLS com $1: " },
        { std::regex("TLS handshake with " + host + R"( failed: )"), "falha no TLS com $1: " },
        { std::regex("WebSocket handshake with " + host + R"( failed: )"), "abertura do WebSocket com $1 recusada: " },
        { std::regex(R"(The WebSocket connection did not open in time\.)"),
            "tempo esgotado: a corretora não respondeu à conexão" },
        { std::regex(R"(The login request got no answer: )"), "pedido de login sem resposta: " },
        { std::regex(R"(WebSocket connection lost: )"), "conexão perdida: " },
        { std::regex(R"(Websocket connection closed\.)"), "a corretora encerrou a conexão" },
    } };
    return table;
}

// The steps named at the start of `text`, in Portuguese; `text` keeps what follows them.
std::string stepsInPortuguese(std::string& text)
{
    std::string steps;
    for (bool found = true; found;) {
        found = false;
        for (const Stage& stage : stages()) {
            std::smatch match;
            if (std::regex_search(text, match, stage.english, std::regex_constants::match_continuous)) {
                steps += match.format(stage.portuguese);
                text = match.suffix().str();
                found = true;
                break;
            }
        }
    }
    return steps;
}

} // namespace

std::string login_failure_line(std::string_view error)
{
    const std::string text(error);
    // The refusals of a setting are the robot's own Portuguese already; the
    // first is the one to mend first.
    const std::string refusal = std::string(kServerSettingsFile) + ", chave ";
    if (const auto own = text.find(refusal); own != std::string::npos) {
        const auto next = text.find(". " + refusal, own);
        return text.substr(own, next == std::string::npos ? std::string::npos : next + 1 - own);
    }
    static const std::regex unset(R"(\b(?:set )?(\w+) in Servidores\.ini)");
    std::smatch found;
    if (text.find("is not configured") != std::string::npos && std::regex_search(text, found, unset)) {
        return unsetKeyLine(found);
    }
    static const std::regex trust(R"(cannot read the trusted certificates in ([^:]+):)");
    if (std::regex_search(text, found, trust)) {
        return trustFileLine(found[1].str());
    }
    // What the resolver, the socket or TLS said, once in Portuguese, after
    // the step that failed. The window shows only the robot's own words: a
    // text with a part no table knows may be, or quote, what the broker sent
    // (a refusal's body is passed on as the reason), so the line then names
    // the steps it knows and points to the error log, where the whole text is.
    static const std::string kConnection = "connection failed: ";
    static const std::string kSeeLog = "o motivo está no erro_log da pasta Logs.";
    const bool connection = text.starts_with(kConnection);
    std::string cause = connection ? text.substr(kConnection.size()) : text;
    if (cause.find_first_of("{<") == std::string::npos) {
        std::string steps = stepsInPortuguese(cause);
        if (const auto reason
            = cause.empty() ? std::optional<std::string>("") : known_library_text_in_portuguese(cause);
            reason && !(steps.empty() && reason->empty())) {
            const std::string line = steps + *reason;
            return "Falha na conexão com a corretora: " + line.substr(0, line.find_last_not_of(": ") + 1);
        }
        if (!steps.empty()) {
            return "Falha na conexão com a corretora: " + steps.substr(0, steps.find_last_not_of(": ") + 1) + "; "
                + kSeeLog;
        }
    }
    return connection ? "Falha na conexão com a corretora; " + kSeeLog : "Falha no login; " + kSeeLog;
}

} // namespace robo
