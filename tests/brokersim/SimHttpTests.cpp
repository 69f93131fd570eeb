/*
 * Checks the broker's HTTPS side from the outside: its certificate, the login with and without a
 * second factor, the routes that need a session, and the routing itself. Requests travel over TLS
 * through the fixture's helpers, and where an answer does not tell enough the tests read the
 * broker's own state, such as its login count, accounts or last SMS code. The session cookie links
 * the steps: login issues it, account routes demand it and logout ends it. Each test gets a fresh
 * broker, so counts start anew and an override set in one test does not reach the next.
 */
#include "SimFixture.h"

#include <fstream>
#include <sstream>

namespace robo::sim::test {
namespace {

// Compared as a whole string, so key order and spacing count. A wrong password and an unknown
// address must both give this text, which keeps the answer from telling which of the two was
// wrong.
constexpr const char* kInvalidCredentials
    = R"({"code":"invalid_credentials","message":"You entered the wrong credentials. Please check that the login/password is correct."})";

using SimTls = SimFixture;

TEST_F(SimTls, WritesItsCaAndServesBothCertificateNames)
{
    std::ifstream in(broker->ca_file());
    std::stringstream pem;
    pem << in.rdbuf();
    EXPECT_NE(pem.str().find("BEGIN CERTIFICATE"), std::string::npos);
    // The CA file is what clients load as their trust anchor, so the key that signs must not be in
    // it.
    EXPECT_EQ(pem.str().find("PRIVATE KEY"), std::string::npos);

    // The certificate has to cover the host name and the IP address alike, since a client checks
    // whichever of the two it dialled.
    const auto byName = https_request("GET", url("/api/v1/events"), broker->ca_file());
    const auto byAddress = https_request(
        "GET", "https://127.0.0.1:" + std::to_string(broker->port()) + "/api/v1/events", broker->ca_file());
    EXPECT_TRUE(byName.transported) << byName.error;
    EXPECT_TRUE(byAddress.transported) << byAddress.error;
}

TEST_F(SimTls, ClientsThatDoNotTrustItsCaOrCheckAnotherHostAreRefused)
{
    robo::test::TempDir otherDir;
    SimOptions other;
    other.dir = otherDir.path();
    SimBroker stranger(other);
    stranger.start();

    // The stranger has a CA of its own, made in its own directory. Host and port are right here,
    // so trust in the CA is the only thing that can fail.
    const auto wrongCa = https_request("GET", url("/api/v1/events"), stranger.ca_file());
    EXPECT_FALSE(wrongCa.transported);

    TestWss wrongCaWs;
    EXPECT_NE(wrongCaWs.connect(broker->port(), stranger.ca_file()), "");
    TestWss wrongHostWs;
    // The reverse case: the CA is the right one and only the name to be checked differs, so the
    // refusal must come from the host name check.
    EXPECT_NE(wrongHostWs.connect(broker->port(), broker->ca_file(), "broker.example.com"), "");
}

TEST(SimCertificate, ServesOnlyTheNamesItWasGiven)
{
    robo::test::TempDir dir;
    SimOptions options;
    options.dir = dir.path();
    options.certificate_names = { "broker.example.com" };
    SimBroker broker(options);
    broker.start();
    TestWss dialledByName;
    // Replacing certificate_names drops the default names too, so "localhost" no longer matches
    // although the CA is trusted.
    EXPECT_NE(dialledByName.connect(broker.port(), broker.ca_file(), "localhost"), "");
    TestWss dialledAsCertified;
    EXPECT_EQ(dialledAsCertified.connect(broker.port(), broker.ca_file(), "broker.example.com"), "");
}

using SimLogin = SimFixture;

TEST_F(SimLogin, GoodCredentialsGetAFreshOpaqueSessionCookie)
{
    // "+" and "%20" both stand for the blank in the password.
    const auto first = post_form("/api/v2/login", "identifier=trader%40example.com&password=s3cret+pass");
    const auto second = post_form("/api/v2/login", "identifier=trader@example.com&password=s3cret%20pass");
    ASSERT_EQ(first.status, 200);
    ASSERT_EQ(second.status, 200);
    const std::string a = cookie_value(first, "ssid");
    const std::string b = cookie_value(second, "ssid");
    EXPECT_GE(a.size(), 32u);
    // The same account and password twice, yet two different cookies: an ssid must not be derived
    // from the credentials alone.
    EXPECT_NE(a, b);
    EXPECT_NE(first.set_cookies.front().find("Secure"), std::string::npos);
    EXPECT_EQ(broker->login_count(), 2);
}

TEST_F(SimLogin, RefusalsCarryNoCookie)
{
    struct Case
    {
        const char* body;
        const char* contentType;
        long status;
        const char* exactBody;
    };
    // Well-formed but wrong credentials give 401; a missing password or a body that is not a form
    // gives 400. A null exactBody means that only the status and the absence of a cookie are
    // checked.
    const Case cases[] = {
        { "identifier=trader@example.com&password=wrong", "application/x-www-form-urlencoded", 401,
            kInvalidCredentials },
        { "identifier=nobody@example.com&password=s3cret+pass", "application/x-www-form-urlencoded", 401,
            kInvalidCredentials },
        { "identifier=trader@example.com", "application/x-www-form-urlencoded", 400, nullptr },
        { R"({"identifier":"trader@example.com","password":"s3cret pass"})", "application/json", 400, nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const auto answer = https_request(
            "POST", url("/api/v2/login"), broker->ca_file(), c.body, { std::string("Content-Type: ") + c.contentType });
        EXPECT_EQ(answer.status, c.status);
        EXPECT_TRUE(answer.set_cookies.empty());
        if (c.exactBody != nullptr) {
            EXPECT_EQ(answer.body, c.exactBody);
        }
    }
    // Refused attempts count as well, even the two malformed ones: four cases, four logins.
    EXPECT_EQ(broker->login_count(), 4);
}

TEST_F(SimLogin, TwoFactorRoadEndsInASessionOnlyWithTheVerifiedToken)
{
    const std::string form = "identifier=careful@example.com&password=s3cret+pass";
    // The right password alone is not enough for this account: the answer carries a token in place
    // of a cookie. From here each step hands out the token for the next: t1 asks for the SMS, t2
    // goes with the code, t3 completes the login.
    const auto first = post_form("/api/v2/login", form);
    EXPECT_TRUE(first.set_cookies.empty());
    const auto verify = nlohmann::json::parse(first.body);
    ASSERT_EQ(verify["code"], "verify");
    const std::string t1 = verify["token"];

    const auto sms
        = nlohmann::json::parse(post_json("/api/v2/verify/2fa", { { "method", "sms" }, { "token", t1 } }).body);
    ASSERT_EQ(sms["code"], "success");
    EXPECT_TRUE(sms["message"].is_string());
    const std::string t2 = sms["token"];
    const auto code = broker->last_sms_code(kTwoFactorEmail);
    ASSERT_TRUE(code.has_value());

    // The guess must differ from the real code, so "000000" is swapped for "111111" in the one
    // case where it would be right.
    const auto wrongCode
        = post_json("/api/v2/verify/2fa", { { "code", *code == "000000" ? "111111" : "000000" }, { "token", t2 } });
    EXPECT_NE(nlohmann::json::parse(wrongCode.body)["code"], "success");
    EXPECT_TRUE(nlohmann::json::parse(wrongCode.body).contains("message"));

    // Sent with the same t2 as the wrong guess: one failed attempt must not use up the token.
    const auto verified
        = nlohmann::json::parse(post_json("/api/v2/verify/2fa", { { "code", *code }, { "token", t2 } }).body);
    ASSERT_EQ(verified["code"], "success");
    const std::string t3 = verified["token"];

    // t1 was issued before any code was checked, so it must not open a session even with the right
    // password.
    EXPECT_TRUE(cookie_value(post_form("/api/v2/login", form + "&token=" + t1), "ssid").empty());
    // A verified token does not replace the password. The login below still succeeds with t3, so
    // this refusal must not consume it either.
    EXPECT_TRUE(
        cookie_value(post_form("/api/v2/login", "identifier=careful@example.com&password=bad&token=" + t3), "ssid")
            .empty());
    EXPECT_FALSE(cookie_value(post_form("/api/v2/login", form + "&token=" + t3), "ssid").empty());
}

TEST_F(SimLogin, TwoFactorStepsRefuseWhatTheyDidNotIssue)
{
    const struct
    {
        // Tokens the broker never issued, an unsupported method, a null token and a numeric code.
        // The wrong types matter because a json value read as a string throws on them, and the
        // broker must still answer with a message.
        nlohmann::json body;
    } cases[] = {
        { { { "method", "sms" }, { "token", "made-up" } } },
        { { { "method", "call" }, { "token", "made-up" } } },
        { { { "code", "12345" }, { "token", nullptr } } },
        { { { "code", 12345 }, { "token", "made-up" } } },
        { { { "code", "12345" }, { "token", "made-up" } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body.dump());
        const auto answer = post_json("/api/v2/verify/2fa", c.body);
        const auto reply = nlohmann::json::parse(answer.body);
        EXPECT_NE(reply["code"], "success");
        EXPECT_FALSE(reply.contains("token"));
        EXPECT_TRUE(reply["message"].is_string());
    }
}

using SimAccountRoutes = SimFixture;

TEST_F(SimAccountRoutes, NeedTheSessionCookie)
{
    for (const char* path : { "/api/appinit", "/api/getprofile", "/api/auth/token" }) {
        SCOPED_TRACE(path);
        EXPECT_EQ(get(path).status, 401);
        // A made-up ssid is treated like a missing one.
        EXPECT_EQ(get(path, "forged").status, 401);
    }
    const std::string ssid = login();
    EXPECT_EQ(get("/api/appinit", ssid).status, 200);
    const auto profile = nlohmann::json::parse(get("/api/getprofile", ssid).body);
    EXPECT_EQ(profile["result"]["balances"].size(), 2u);
    EXPECT_EQ(get("/api/auth/token", ssid).status, 200);
}

TEST_F(SimAccountRoutes, ChangeBalanceAndBuybackCheckTheirFormField)
{
    const std::string ssid = login();
    const auto account = broker->accounts().find(kEmail);
    // Copied before the requests, so the later checks compare with a fixed id.
    const std::int64_t real = account->balances.front().id;
    EXPECT_EQ(post_form("/api/profile/changebalance", "balance_id=" + std::to_string(real), ssid).status, 200);
    EXPECT_EQ(broker->accounts().find(kEmail)->current_balance_id, real);
    EXPECT_EQ(post_form("/api/profile/changebalance", "balance_id=999", ssid).status, 400);
    EXPECT_EQ(post_form("/api/profile/changebalance", "balance_id=abc", ssid).status, 400);
    // Neither the unknown id nor the unparsable one may have changed the selection made above.
    EXPECT_EQ(broker->accounts().find(kEmail)->current_balance_id, real);

    EXPECT_EQ(post_form("/api/billing/buyback", "option_id=123", ssid).status, 200);
    EXPECT_EQ(post_form("/api/billing/buyback", "other=1", ssid).status, 400);
}

TEST_F(SimAccountRoutes, LogoutEndsTheSession)
{
    const std::string ssid = login();
    EXPECT_EQ(post_form("/api/v1.0/logout", "", ssid).status, 200);
    EXPECT_EQ(get("/api/getprofile", ssid).status, 401);
    // The second logout finds no session for the ssid and is refused like any other request
    // without one.
    EXPECT_EQ(post_form("/api/v1.0/logout", "", ssid).status, 401);
}

using SimRouting = SimFixture;

TEST_F(SimRouting, UnknownPathsWrongMethodsAndOverrides)
{
    EXPECT_EQ(get("/api/nothing").status, 404);
    // The path exists but only for POST, hence 405 and not 404.
    EXPECT_EQ(get("/api/v2/login").status, 405);

    const std::string ssid = login();
    // The second round replaces the 404 already set for the path, which shows that set()
    // overwrites.
    for (const int status : { 404, 500 }) {
        SCOPED_TRACE(status);
        broker->scenario().http_status_override.set("/api/getprofile", status);
        EXPECT_EQ(get("/api/getprofile", ssid).status, status);
    }
    broker->scenario().http_status_override.erase("/api/getprofile");
    EXPECT_EQ(get("/api/getprofile", ssid).status, 200);

    // Overrides reach the login route too. The 500 answer has no ssid cookie, so login() returns
    // an empty string.
    broker->scenario().http_status_override.set("/api/v2/login", 500);
    EXPECT_TRUE(login().empty());
}

TEST_F(SimRouting, AddedRoutesReplaceDefaultsAndSeeTheDecodedRequest)
{
    // Filled through a reference by the handler, so it may be read only after https_request has
    // returned.
    HttpRequest seen;
    broker->add_http_route("POST", "/api/v1/events", [&seen](const HttpRequest& r) {
        seen = r;
        HttpReply reply = make_reply(202, "{}");
        reply.headers.emplace_back("X-Extra", "1");
        return reply;
    });
    const auto answer = https_request("POST", url("/api/v1/events?x=1"), broker->ca_file(), "a=b+c",
        { "Content-Type: application/x-www-form-urlencoded", "Cookie: ssid=abc; other=d" });
    EXPECT_EQ(answer.status, 202);
    // The route is matched on the path without its query, while target keeps the query as sent.
    EXPECT_EQ(seen.path, "/api/v1/events");
    EXPECT_EQ(seen.target, "/api/v1/events?x=1");
    EXPECT_EQ(seen.form().at("a"), "b c");
    EXPECT_EQ(seen.cookie("ssid"), "abc");
    EXPECT_EQ(seen.cookie("other"), "d");
    // Sent as "Content-Type" and looked up in lower case: header names are compared without regard
    // to case.
    EXPECT_EQ(seen.header("content-type"), "application/x-www-form-urlencoded");
}

} // namespace
} // namespace robo::sim::test
