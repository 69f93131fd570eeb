/*
 * Checks how a login error from the broker client becomes the Portuguese line shown to the user.
 * Each row pairs an error text with the exact line expected, and one loop passes them all through
 * login_failure_line. The result depends on how much of the text is recognised: step and reason,
 * the step alone, or just the general kind of failure. The less is recognised, the less of the
 * original wording reaches the line, which then points to the error log instead.
 */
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
    // One error text and its line. The function works from the text alone, so the rows need no
    // setup and their order does not matter.
    struct Case
    {
        // The full message including its prefix. The prefix matters: with "connection failed: "
        // the line speaks of the connection, while the one row without it gives "Falha no login".
        const char* error;
        // Compared as a whole, so a change to the wording, the punctuation or the closing hint
        // about the log folder has to be made here too.
        const char* line;
    };
    // A reason is translated only when all of it is known. "Connection refused" after a known
    // connect step becomes "conexão recusada", but the same words followed by more text are
    // dropped, leaving the step if that was recognised. Some details are carried over: the host,
    // the 15000 of the timeout, and the words "invalid CA certificate" in brackets. The last row
    // has the reason already in Portuguese between control characters, and it is still not taken
    // as a known one. Its literal is split after \x01 because the c that follows would otherwise
    // be read as another hex digit.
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
        // A reason no table knows still names the step, and leaves its words to the error log.
        { "connection failed: TLS handshake with 10.0.0.5 failed: tlsv1 alert internal error",
            "Falha na conexão com a corretora: falha no TLS com 10.0.0.5; o motivo está no erro_log da pasta Logs." },
        { "connection failed: The login request got no answer: OpenSSL/3.0.19: error:0A00010B:SSL "
          "routines::wrong version number",
            "Falha na conexão com a corretora: pedido de login sem resposta: protocolo diferente (a porta não "
            "responde em TLS)" },
        { "connection failed: The login request got no answer: SSL connection timeout",
            "Falha na conexão com a corretora: pedido de login sem resposta: tempo esgotado na negociação TLS" },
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
        // A refusal's body is passed on as the reason: one that begins with the
        // client's or a library's words is still the broker's text, and never shown.
        { "connection failed: WebSocket connection lost: Connection refused: conta bloqueada, ligue 0800",
            "Falha na conexão com a corretora: conexão perdida; o motivo está no erro_log da pasta Logs." },
        { "connection failed: Connection refused por favor atualize o aplicativo",
            "Falha na conexão com a corretora; o motivo está no erro_log da pasta Logs." },
        { "connection failed: Could not resolve host: x\\nAcesse nosso site",
            "Falha na conexão com a corretora; o motivo está no erro_log da pasta Logs." },
        { "connection failed: SSL certificate problem: certificate revoked; visit our site",
            "Falha na conexão com a corretora; o motivo está no erro_log da pasta Logs." },
        { "connection failed: WebSocket connection lost: \x01"
          "conexão recusada\x02 pague",
            "Falha na conexão com a corretora: conexão perdida; o motivo está no erro_log da pasta Logs." },
    };
    // A mismatch does not stop the loop, so one run reports every failing row, each with its error
    // text. When a new reason is added to the translation, add a row with the exact text and
    // another with words appended, to keep both the match and the refusal covered.
    for (const Case& c : cases) {
        EXPECT_EQ(login_failure_line(c.error), c.line) << c.error;
    }
}

} // namespace
} // namespace robo
