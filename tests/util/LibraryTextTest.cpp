/*
 * Table tests for two functions that put library error texts into Portuguese.
 * library_text_in_portuguese gives a text back for each row, translating the parts it knows inside
 * a longer line and leaving the rest, while known_library_text_in_portuguese gives nothing unless
 * the whole line is recognised. Several inputs appear in both tables, which holds the two
 * functions to the same wording wherever both answer.
 */
#include "util/LibraryText.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace robo {
namespace {

// The English texts as the libraries give them, in the lines that carry them.
TEST(LibraryText, TheCommonLibraryTextsArePutInPortugueseAndTheRestKept)
{
    struct Case
    {
        const char* english;
        // A plain string is enough here, because this function answers even when it recognises
        // nothing: unknown and empty texts are expected back unchanged.
        const char* portuguese;
    };
    // Known parts are translated inside the line that carries them: in the third row the head
    // "connection failed: " stays, while "cannot resolve" and "Service not found" after it both
    // change. Hosts, ports and file paths are carried over, but some details are dropped: "after 0
    // ms" vanishes from a failed connection, and the 3001 ms timeout keeps its duration but not
    // its 10 out of 200 bytes.
    const Case cases[] = {
        { "Maximum (3) redirects followed", "limite de 3 redirecionamentos atingido" },
        { "Resource temporarily unavailable", "recurso temporariamente indisponível" },
        { "connection failed: cannot resolve 127.0.0.1: Service not found",
            "connection failed: não foi possível encontrar o endereço 127.0.0.1: porta (serviço) não encontrada" },
        { "cannot resolve corretora.invalid: Host not found (authoritative)",
            "não foi possível encontrar o endereço corretora.invalid: endereço não encontrado" },
        { "cannot connect to 127.0.0.1: Connection refused",
            "não foi possível conectar a 127.0.0.1: conexão recusada" },
        { "Could not resolve host: listas.invalid", "não foi possível encontrar o endereço listas.invalid" },
        { "Failed to connect to 127.0.0.1 port 9 after 0 ms: Connection refused",
            "falha ao conectar a 127.0.0.1 na porta 9: conexão recusada" },
        { "Operation timed out after 300 milliseconds with 0 bytes received",
            "tempo esgotado após 300 ms sem a resposta completa" },
        { "Operation timed out after 3001 milliseconds with 10 out of 200 bytes received",
            "tempo esgotado após 3001 ms sem a resposta completa" },
        { "Connection timed out after 2000 milliseconds", "conexão não estabelecida em 2000 ms" },
        { "Timeout was reached", "tempo esgotado" },
        { "error setting certificate file: /x/cacert.pem",
            "não foi possível ler os certificados confiáveis de /x/cacert.pem" },
        { "error setting certificate verify locations:  CAfile: cacert.pem CApath: none",
            "não foi possível ler os certificados confiáveis de cacert.pem" },
        { "Failed to connect to 127.0.0.1 port 9 after 0 ms: Couldn't connect to server",
            "falha ao conectar a 127.0.0.1 na porta 9: servidor inacessível" },
        // A certificate refused, by kind; one whose reason is not known still says so.
        { "SSL certificate problem: self-signed certificate",
            "certificado não confiável (não assinado por uma autoridade do cacert.pem)" },
        { "SSL certificate problem: unable to get local issuer certificate",
            "certificado não confiável (não assinado por uma autoridade do cacert.pem)" },
        { "SSL certificate problem: IP address mismatch", "certificado de outro endereço" },
        { "SSL: no alternative certificate subject name matches target host name 'listas.example'",
            "certificado de outro endereço (não é de listas.example)" },
        { "SSL certificate problem: certificate has expired", "certificado vencido" },
        { "SSL certificate problem: certificate is not yet valid",
            "certificado recusado (certificate is not yet valid)" },
        { "error:0A00010B:SSL routines::wrong version number", "protocolo diferente (a porta não responde em TLS)" },
        // curl's name and version of the TLS library before its words.
        { "OpenSSL/3.0.19: error:0A00010B:SSL routines::wrong version number",
            "protocolo diferente (a porta não responde em TLS)" },
        { "SSL connection timeout", "tempo esgotado na negociação TLS" },
        { "OpenSSL SSL_connect: SSL_ERROR_SYSCALL in connection to 127.0.0.1:4443",
            "conexão TLS interrompida por 127.0.0.1:4443" },
        // Texts of the robot's own, and unknown ones, are kept as they are.
        { "resposta maior que o limite", "resposta maior que o limite" },
        { "tlsv1 alert internal error", "tlsv1 alert internal error" },
        { "", "" },
    };
    for (const Case& c : cases) {
        // A mismatch does not stop the loop, so one run reports each row that differs, named by
        // its English input.
        EXPECT_EQ(library_text_in_portuguese(c.english), c.portuguese) << c.english;
    }
}

// Shown as the robot's reason only when every part of the text is known: a text
// that quotes another side's words beside a library's is none of the robot's.
TEST(LibraryText, OnlyATextWhollyKnownIsGivenAsAReason)
{
    struct Case
    {
        const char* english;
        // std::nullopt means there is no reason to show, which is a different answer from an empty
        // string: the empty input must give nullopt here, though the other function returns it as
        // it is.
        std::optional<std::string> portuguese;
    };
    // A known text is refused with unknown words after it ("Connection refused, ligue para o
    // suporte") or before it ("aviso: Connection refused"), while a final full stop is accepted
    // and kept. The row with \\n holds a backslash and the letter n, not a line break. The
    // control-character literal is split after \x01 because a hex escape takes in all hex digits
    // that follow, and the c of "conexão" is one.
    const Case cases[] = {
        { "Failed to connect to 127.0.0.1 port 9 after 0 ms: Couldn't connect to server",
            "falha ao conectar a 127.0.0.1 na porta 9: servidor inacessível" },
        { "OpenSSL/3.0.19: error:0A00010B:SSL routines::wrong version number",
            "protocolo diferente (a porta não responde em TLS)" },
        { "SSL connection timeout", "tempo esgotado na negociação TLS" },
        { "cannot connect to 127.0.0.1: Connection refused.",
            "não foi possível conectar a 127.0.0.1: conexão recusada." },
        { "SSL certificate problem: certificate is not yet valid",
            "certificado recusado (certificate is not yet valid)" },
        { "Connection refused, ligue para o suporte", std::nullopt },
        { "aviso: Connection refused", std::nullopt },
        { "SSL certificate problem: unable to get local issuer certificate; acesse o site", std::nullopt },
        { "Could not resolve host: listas.invalid\\n[10:00:00] - Logado", std::nullopt },
        { "\x01"
          "conexão recusada\x02",
            std::nullopt },
        { "tlsv1 alert internal error", std::nullopt },
        { "", std::nullopt },
    };
    for (const Case& c : cases) {
        // Comparing with the optional checks presence and wording at once, so a translation given
        // where nullopt is expected fails as well.
        EXPECT_EQ(known_library_text_in_portuguese(c.english), c.portuguese) << c.english;
    }
}

} // namespace
} // namespace robo
