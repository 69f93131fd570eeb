#include "brokercon/LoginFailure.h"

#include "util/LibraryText.h"
#include "util/ServerSettings.h"

#include <array>
#include <filesystem>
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

// The broker client's own words for the step that failed; what follows them
// is the library's reason, put in Portuguese by its own table. A reason that
// table does not know stays as the library gave it, after the step's name.
const std::array<Stage, 7>& stages()
{
    static const std::array<Stage, 7> table { {
        { std::regex(R"(TLS handshake with (\S+) failed: certificate verify failed; )"), "TLS com $1: " },
        { std::regex(R"(TLS handshake with (\S+) failed: )"), "falha no TLS com $1: " },
        { std::regex(R"(WebSocket handshake with (\S+) failed: )"), "abertura do WebSocket com $1 recusada: " },
        { std::regex(R"(The WebSocket connection did not open in time\.)"),
            "tempo esgotado: a corretora não respondeu à conexão" },
        { std::regex(R"(The login request got no answer: )"), "pedido de login sem resposta: " },
        { std::regex(R"(WebSocket connection lost: )"), "conexão perdida: " },
        { std::regex(R"(Websocket connection closed\.)"), "a corretora encerrou a conexão" },
    } };
    return table;
}

std::string stagesInPortuguese(std::string text)
{
    for (const Stage& stage : stages()) {
        text = std::regex_replace(text, stage.english, stage.portuguese);
    }
    return text;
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
    // the step that failed. A text with a body the broker sent (JSON, a page)
    // is never shown, nor one that names no step the robot knows: it may hold
    // what the broker sent. The line then names only the kind of failure.
    static const std::string kConnection = "connection failed: ";
    const bool connection = text.starts_with(kConnection);
    if (text.find_first_of("{<") == std::string::npos) {
        const std::string cause = connection ? text.substr(kConnection.size()) : text;
        if (const std::string portuguese = stagesInPortuguese(library_text_in_portuguese(cause)); portuguese != cause) {
            return "Falha na conexão com a corretora: " + portuguese;
        }
    }
    return connection ? "Falha na conexão com a corretora; o motivo está no erro_log da pasta Logs."
                      : "Falha no login; o motivo está no erro_log da pasta Logs.";
}

} // namespace robo
