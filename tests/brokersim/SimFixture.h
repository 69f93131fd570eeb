/*
 * Starts a SimBroker for each test and wraps the HTTPS and WebSocket clients that talk to it. The
 * constructor sets the options and adds the accounts before it starts the broker; the helpers then
 * read the port and CA file from the running broker. A session goes from login(), which yields the
 * ssid cookie, to open_session(), which sends that ssid as the first frame on a socket from
 * open_ws().
 */
#pragma once

#include "TestHttps.h"
#include "TestWss.h"

#include "brokersim/SimBroker.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace robo::sim::test {

inline const std::string kEmail = "trader@example.com";
inline const std::string kPassword = "s3cret pass";
inline const std::string kTwoFactorEmail = "careful@example.com";

// A started broker on an ephemeral port with one plain and one two-factor account.
class SimFixture : public ::testing::Test
{
protected:
    SimFixture()
    {
        SimOptions options;
        options.dir = m_dir.path();
        options.timesync_interval = std::chrono::milliseconds(50);
        broker = std::make_unique<SimBroker>(options);
        broker->add_account(kEmail, kPassword);
        broker->add_account(kTwoFactorEmail, kPassword, true);
        broker->start();
    }

    std::string url(const std::string& path) const
    {
        return "https://localhost:" + std::to_string(broker->port()) + path;
    }

    HttpsAnswer post_form(const std::string& path, const std::string& body, const std::string& ssid = {})
    {
        std::vector<std::string> headers { "Content-Type: application/x-www-form-urlencoded" };
        if (!ssid.empty())
            headers.push_back("Cookie: ssid=" + ssid);
        return https_request("POST", url(path), broker->ca_file(), body, headers);
    }

    HttpsAnswer get(const std::string& path, const std::string& ssid = {})
    {
        std::vector<std::string> headers;
        if (!ssid.empty())
            headers.push_back("Cookie: ssid=" + ssid);
        return https_request("GET", url(path), broker->ca_file(), {}, headers);
    }

    HttpsAnswer post_json(const std::string& path, const nlohmann::json& body)
    {
        return https_request("POST", url(path), broker->ca_file(), body.dump(),
            { "Content-Type: application/json", "Accept: application/json" });
    }

    std::string login(const std::string& email = kEmail)
    {
        // The address goes into the form unescaped, so it must hold no "+", "&" or "%". The "+" in
        // the password stands for the blank in kPassword. A login that sets no cookie gives an
        // empty string.
        return cookie_value(post_form("/api/v2/login", "identifier=" + email + "&password=s3cret+pass"), "ssid");
    }

    std::unique_ptr<TestWss> open_ws()
    {
        auto ws = std::make_unique<TestWss>();
        const std::string error = ws->connect(broker->port(), broker->ca_file());
        // EXPECT and not ASSERT, because a failed ASSERT returns without a value and this function
        // has to return one. After a failed connect the caller still gets the socket object.
        EXPECT_EQ(error, "");
        return ws;
    }

    // A WebSocket whose session id was accepted: its "profile" answer is consumed.
    std::unique_ptr<TestWss> open_session()
    {
        auto ws = open_ws();
        ws->send_frame("ssid", login(), 1);
        EXPECT_TRUE(ws->next_named("profile").has_value());
        return ws;
    }

    // Declared before the broker, so it exists when the constructor needs its path and is
    // destroyed only after the broker.
    robo::test::TempDir m_dir;
    std::unique_ptr<SimBroker> broker;
};

} // namespace robo::sim::test
