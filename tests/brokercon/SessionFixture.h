#pragma once

#include "brokercon/BrokerSession.h"
#include "brokercon/MockTradingFacade.h"

#include "support/FakeClock.h"
#include "support/TempDir.h"
#include "util/Text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace robo::test {

// A session over a scripted facade, in a fresh working folder, at a fixed
// local time (the test main pins the zone to UTC).
class SessionFixture : public ::testing::Test
{
protected:
    static constexpr const char* kPassword = "s3nh@-secreta";

    TempDir dir;
    WorkingDirScope cwd { dir.path() };
    FakeClockScope clock { make_datetime(2020, 10, 5, 14, 5, 3) };
    ::testing::NiceMock<MockTradingFacade>* facade = nullptr;
    std::string factoryEmail;
    std::string factoryPassword;
    std::unique_ptr<BrokerSession> session = makeSession();

    std::unique_ptr<BrokerSession> makeSession()
    {
        return std::make_unique<BrokerSession>(
            "robo@example.com", kPassword, [this](const std::string& email, const std::string& password) {
                factoryEmail = email;
                factoryPassword = password;
                auto made = std::make_unique<::testing::NiceMock<MockTradingFacade>>();
                facade = made.get();
                ON_CALL(*facade, get_balance()).WillByDefault(::testing::Return(std::optional<Number>(Number(100.0))));
                return made;
            });
    }

    // Log entries without their time prefix, one per line of the file.
    std::vector<std::string> logLines() const
    {
        const auto file = dir / "Logs/erro_log_05-10-20.log";
        std::vector<std::string> lines;
        if (!std::filesystem::exists(file)) {
            return lines;
        }
        // "[%H:%M:%S Dia: %d/%m/%y] - " is 27 characters.
        for (const std::string& line : split(TempDir::read(file), "\n")) {
            if (!line.empty()) {
                lines.push_back(line.size() >= 27 && line.compare(9, 18, " Dia: 05/10/20] - ") == 0
                        ? line.substr(27)
                        : "<no prefix> " + line);
            }
        }
        return lines;
    }

    std::string recordText(const OperationRecordPtr& record) const { return LogValue(record->to_json()).str(); }
};

// The same with the run's order channel "buy" opened.
class OrderChannelFixture : public SessionFixture
{
protected:
    void SetUp() override { session->set_operacao_channel("buy"); }
};

} // namespace robo::test
