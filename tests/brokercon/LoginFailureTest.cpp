#include "brokercon/LoginFailure.h"

#include <gtest/gtest.h>

namespace robo {
namespace {

// Each kind of failure the broker client reports, in its own words, and the
// line the window's log shows. What may carry what the broker sent, or names
// no step the robot knows, stays in the error log: the line names only the
// kind of failure.
TEST(LoginFailure, EveryFailureGivesALineThatNamesItsKind)
{
    struct Case
    {
        const char* error;
        const char* line;
    };
    const Case cases[] = {
        { "connection failed: TLS handshake with 10.0.0.5 failed: certificate verify failed; SSL certificate problem: "
          "self-signed certificate in certificate chain",
            "Falha na conexão com a corretora: TLS com 10.0.0.5: certificado não confiável (não assinado por uma "
            "autoridade do cacert.pem)" },
        { "connection failed: TLS handshake with corretora.example failed: certificate verify failed; SSL "
          "certificate problem: Hostname mismatch",
            "Falha na conexão com a corretora: TLS com corretora.example: certificado de outro endereço" },
        { "connection failed: TLS handshake with 10.0.0.5 failed: certificate verify failed; SSL certificate problem: "
          "certificate has expired",
            "Falha na conexão com a corretora: TLS com 10.0.0.5: certificado vencido" },
        { "connection failed: TLS handshake with 10.0.0.5 failed: certificate verify failed; SSL certificate problem: "
          "invalid CA certificate",
            "Falha na conexão com a corretora: TLS com 10.0.0.5: certificado recusado (invalid CA certificate)" },
        { "connection failed: TLS handshake with 10.0.0.5 failed: wrong version number",
            "Falha na conexão com a corretora: falha no TLS com 10.0.0.5: protocolo diferente (a porta não responde "
            "em TLS)" },
        // A reason no table knows still names the step.
        { "connection failed: TLS handshake with 10.0.0.5 failed: tlsv1 alert internal error",
            "Falha na conexão com a corretora: falha no TLS com 10.0.0.5: tlsv1 alert internal error" },
        { "connection failed: The WebSocket connection did not open in time.",
            "Falha na conexão com a corretora: tempo esgotado: a corretora não respondeu à conexão" },
        { "connection failed: cannot connect to 127.0.0.1: Connection refused",
            "Falha na conexão com a corretora: não foi possível conectar a 127.0.0.1: conexão recusada" },
        { "connection failed: cannot resolve corretora.invalid: Host not found (authoritative)",
            "Falha na conexão com a corretora: não foi possível encontrar o endereço corretora.invalid: endereço não "
            "encontrado" },
        { "connection failed: The login request got no answer: SSL certificate problem: unable to get local issuer "
          "certificate",
            "Falha na conexão com a corretora: pedido de login sem resposta: certificado não confiável (não assinado "
            "por uma autoridade do cacert.pem)" },
        { "connection failed: The login request got no answer: Operation timed out after 15000 milliseconds with 0 "
          "bytes received",
            "Falha na conexão com a corretora: pedido de login sem resposta: tempo esgotado após 15000 ms sem a "
            "resposta completa" },
        { "connection failed: Websocket connection closed.",
            "Falha na conexão com a corretora: a corretora encerrou a conexão" },
        // What the broker sent, or no step the robot knows.
        { "connection failed: {\"code\":\"x\",\"ssid\":\"abc\"} Connection refused",
            "Falha na conexão com a corretora; o motivo está no erro_log da pasta Logs." },
        { "connection failed: <html>Connection refused</html>",
            "Falha na conexão com a corretora; o motivo está no erro_log da pasta Logs." },
        { "connection failed: something the broker said",
            "Falha na conexão com a corretora; o motivo está no erro_log da pasta Logs." },
        { "two-factor login reply without a token", "Falha no login; o motivo está no erro_log da pasta Logs." },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(login_failure_line(c.error), c.line) << c.error;
    }
}

} // namespace
} // namespace robo
