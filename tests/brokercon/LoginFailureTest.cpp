#include "brokercon/LoginFailure.h"

#include <gtest/gtest.h>

namespace robo {
namespace {

// What is no setting and no library's reason stays in the error log: it may
// carry what the broker sent.
TEST(LoginFailure, OnlyWhatTheRobotKnowsBecomesALine)
{
    EXPECT_EQ(login_failure_line("connection failed: {\"code\":\"x\",\"ssid\":\"abc\"} Connection refused"), "");
    EXPECT_EQ(login_failure_line("connection failed: <html>Connection refused</html>"), "");
    EXPECT_EQ(login_failure_line("connection failed: The WebSocket connection did not open in time."), "");
    EXPECT_EQ(login_failure_line("connection failed: cannot connect to 127.0.0.1: Connection refused"),
        "Falha na conexão com a corretora: não foi possível conectar a 127.0.0.1: conexão recusada");
}

} // namespace
} // namespace robo
