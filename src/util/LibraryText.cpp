#include "util/LibraryText.h"

#include <array>
#include <regex>

namespace robo {

namespace {

struct Phrase
{
    std::regex english;
    const char* portuguese; // $1... are the numbers and names of the English text
};

// Longer phrases first: a shorter one may be part of them.
const std::array<Phrase, 22>& phrases()
{
    static const std::array<Phrase, 22> table { {
        { std::regex(R"(Maximum \((\d+)\) redirects followed)"), "limite de $1 redirecionamentos atingido" },
        { std::regex(R"(Operation timed out after (\d+) milliseconds with \d+ (out of \d+ )?bytes received)"),
            "tempo esgotado após $1 ms sem a resposta completa" },
        { std::regex(R"(Connection timed out after (\d+) milliseconds)"), "conexão não estabelecida em $1 ms" },
        { std::regex(R"(Failed to connect to (\S+) port (\d+)( after \d+ ms)?)"),
            "falha ao conectar a $1 na porta $2" },
        { std::regex(R"(Could not resolve host: (\S+))"), "não foi possível encontrar o endereço $1" },
        { std::regex(R"(cannot resolve (\S+))"), "não foi possível encontrar o endereço $1" },
        { std::regex(R"(cannot connect to (\S+))"), "não foi possível conectar a $1" },
        { std::regex(R"(Host not found \((non-)?authoritative\)(, try again later)?)"), "endereço não encontrado" },
        { std::regex(R"(Service not found)"), "porta (serviço) não encontrada" },
        { std::regex(R"(Resource temporarily unavailable)"), "recurso temporariamente indisponível" },
        { std::regex(R"(error setting certificate (file|verify locations):\s*(CAfile: )?(\S+)( CApath: \S+)?)"),
            "não foi possível ler os certificados confiáveis de $3" },
        // OpenSSL's verdict on a certificate, as curl words it (the WebSocket's
        // handshake error carries it in the same words).
        { std::regex(R"(SSL: no alternative certificate subject name matches target host name '([^']*)')"),
            "certificado de outro endereço (não é de $1)" },
        { std::regex(R"(SSL certificate problem: (IP address|Hostname) mismatch)"), "certificado de outro endereço" },
        { std::regex(R"(SSL certificate problem: (unable to get local issuer certificate|unable to verify the first )"
                     R"(certificate|self[- ]signed certificate( in certificate chain)?))"),
            "certificado não confiável (não assinado por uma autoridade do cacert.pem)" },
        { std::regex(R"(SSL certificate problem: certificate has expired)"), "certificado vencido" },
        { std::regex(R"(SSL certificate problem: ([^;]+))"), "certificado recusado ($1)" },
        { std::regex(R"((error:[0-9A-Fa-f]+:SSL routines:[^:]*:)?wrong version number)"),
            "protocolo diferente (a porta não responde em TLS)" },
        { std::regex(R"(Couldn't connect to server)"), "servidor inacessível" },
        { std::regex(R"(Connection refused)"), "conexão recusada" },
        { std::regex(R"(Connection reset by peer)"), "conexão encerrada pelo outro lado" },
        { std::regex(R"(Timeout was reached)"), "tempo esgotado" },
        { std::regex(R"(No such file or directory)"), "arquivo ou pasta inexistente" },
    } };
    return table;
}

} // namespace

std::string library_text_in_portuguese(std::string_view text)
{
    std::string out(text);
    for (const Phrase& phrase : phrases()) {
        out = std::regex_replace(out, phrase.english, phrase.portuguese);
    }
    return out;
}

} // namespace robo
