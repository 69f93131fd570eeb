#include "brokercon/LoginFailure.h"

#include "util/LibraryText.h"
#include "util/ServerSettings.h"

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
            + "; sem ele a conexão com a corretora não é verificada.";
    }
    return "Arquivo " + file + " inválido: nenhum certificado legível; a conexão com a corretora não é verificada.";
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
    // What the resolver, the socket or TLS said, once in Portuguese; the
    // rest of such a text is the robot's own. A text with a body the broker
    // sent (JSON, a page) is never shown.
    if (text.find_first_of("{<") != std::string::npos) {
        return {};
    }
    if (const std::string portuguese = library_text_in_portuguese(text); portuguese != text) {
        static const std::string kPrefix = "connection failed: ";
        const std::string cause = portuguese.starts_with(kPrefix) ? portuguese.substr(kPrefix.size()) : portuguese;
        return "Falha na conexão com a corretora: " + cause;
    }
    return {};
}

} // namespace robo
