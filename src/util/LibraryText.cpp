#include "util/LibraryText.h"

#include <array>
#include <optional>
#include <regex>

namespace robo {

namespace {

struct Phrase
{
    std::regex english;
    const char* portuguese; // $1... are the numbers and names of the English text
};

// Longer phrases first: a shorter one may be part of them.
const std::array<Phrase, 26>& phrases()
{
    // A name or address as the libraries quote it: never a control character,
    // blank or quote, so that a phrase cannot reach past it.
    const std::string host = R"(([\w.:\[\]-]+))";
    static const std::array<Phrase, 26> table { {
        // curl names the TLS library before its words; the version says nothing to the user.
        { std::regex(R"(OpenSSL/\d+(\.\d+)*[a-z]?: )"), "" },
        { std::regex(
              std::string(R"(OpenSSL SSL_connect: (SSL_ERROR_SYSCALL|Connection reset by peer) in connection to )")
              + host),
            "conexão TLS interrompida por $2" },
        { std::regex(R"(SSL connection timeout)"), "tempo esgotado na negociação TLS" },
        { std::regex(R"(Maximum \((\d+)\) redirects followed)"), "limite de $1 redirecionamentos atingido" },
        { std::regex(R"(Operation timed out after (\d+) milliseconds with \d+ (out of \d+ )?bytes received)"),
            "tempo esgotado após $1 ms sem a resposta completa" },
        { std::regex(R"(Connection timed out after (\d+) milliseconds)"), "conexão não estabelecida em $1 ms" },
        { std::regex(std::string(R"(Failed to connect to )") + host + R"( port (\d+)( after \d+ ms)?)"),
            "falha ao conectar a $1 na porta $2" },
        { std::regex(std::string(R"(Could not resolve host: )") + host), "não foi possível encontrar o endereço $1" },
        { std::regex(std::string(R"(cannot resolve )") + host), "não foi possível encontrar o endereço $1" },
        { std::regex(std::string(R"(cannot connect to )") + host), "não foi possível conectar a $1" },
        { std::regex(R"(Host not found \((non-)?authoritative\)(, try again later)?)"), "endereço não encontrado" },
        { std::regex(R"(Service not found)"), "porta (serviço) não encontrada" },
        { std::regex(R"(Resource temporarily unavailable)"), "recurso temporariamente indisponível" },
        { std::regex(
              R"(error setting certificate (file|verify locations):\s*(CAfile: )?([^\s\x01\x02]+)( CApath: \S+)?)"),
            "não foi possível ler os certificados confiáveis de $3" },
        // OpenSSL's verdict on a certificate, as curl words it (the WebSocket's
        // handshake error carries it in the same words).
        { std::regex(
              std::string(R"(SSL: no alternative certificate subject name matches target host name ')") + host + "'"),
            "certificado de outro endereço (não é de $1)" },
        { std::regex(R"(SSL certificate problem: (IP address|Hostname) mismatch)"), "certificado de outro endereço" },
        { std::regex(R"(SSL certificate problem: (unable to get local issuer certificate|unable to verify the first )"
                     R"(certificate|self[- ]signed certificate( in certificate chain)?))"),
            "certificado não confiável (não assinado por uma autoridade do cacert.pem)" },
        { std::regex(R"(SSL certificate problem: certificate has expired)"), "certificado vencido" },
        { std::regex(R"(SSL certificate problem: ([A-Za-z][A-Za-z ]*[A-Za-z]))"), "certificado recusado ($1)" },
        { std::regex(R"((error:[0-9A-Fa-f]+:SSL routines:[^:\s]*:)?wrong version number)"),
            "protocolo diferente (a porta não responde em TLS)" },
        { std::regex(R"(Couldn't connect to server)"), "servidor inacessível" },
        { std::regex(R"(Connection refused)"), "conexão recusada" },
        { std::regex(R"(Connection reset by peer)"), "conexão encerrada pelo outro lado" },
        { std::regex(R"(Timeout was reached)"), "tempo esgotado" },
        { std::regex(R"(No such file or directory)"), "arquivo ou pasta inexistente" },
        { std::regex(R"(End of file)"), "conexão encerrada pelo outro lado" },
    } };
    return table;
}

// Marks what a phrase put in Portuguese, so that what no phrase knew can be told apart.
constexpr char kOpen = '\x01';
constexpr char kClose = '\x02';

std::string translated(std::string_view text, bool marked)
{
    std::string out(text);
    for (const Phrase& phrase : phrases()) {
        const std::string portuguese
            = marked ? std::string(1, kOpen) + phrase.portuguese + std::string(1, kClose) : phrase.portuguese;
        out = std::regex_replace(out, phrase.english, portuguese);
    }
    return out;
}

// What may stand between two known phrases: the libraries join their parts so.
bool joining(char c)
{
    return c == ' ' || c == ':' || c == ';' || c == ',' || c == '.';
}

} // namespace

std::string library_text_in_portuguese(std::string_view text)
{
    return translated(text, false);
}

std::optional<std::string> known_library_text_in_portuguese(std::string_view text)
{
    if (text.find(kOpen) != std::string_view::npos || text.find(kClose) != std::string_view::npos) {
        return std::nullopt;
    }
    const std::string marked = translated(text, true);
    std::string out;
    bool known = false;
    bool inside = false;
    for (const char c : marked) {
        if (c == kOpen || c == kClose) {
            inside = c == kOpen;
            known = true;
        } else if (inside || joining(c)) {
            out += c;
        } else {
            return std::nullopt;
        }
    }
    if (!known) {
        return std::nullopt;
    }
    // The version prefix left nothing in its place but the blank before the next part.
    const auto first = out.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : out.substr(first);
}

} // namespace robo
