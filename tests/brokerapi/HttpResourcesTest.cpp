/*
 * Checks the client's HTTP calls against the simulated broker: what each request carries, and what
 * the caller gets back for good, failing, oversized and redirected replies. A test records a path
 * on the simulator, makes a client, calls a resource and then inspects the request that arrived.
 * The list of recorded requests is shared between the route handlers and the test body, and it has
 * to be emptied between steps that each expect a single request. The later tests cover the
 * session's cookies and headers, use from several threads, and failures below HTTP.
 */
#include "BrokerSimFixture.h"

#include <mutex>
#include <thread>

namespace robo::brokerapi::test {
namespace {

// Keeps every request that reaches the recorded paths.
class HttpResourcesTest : public BrokerSimFixture
{
protected:
    // The handler takes status and body by value because it runs long after this call has
    // returned. Recording a path again has to replace its earlier reply: the loops over 404 and
    // 500 and over the two body sizes depend on it.
    void record(const std::string& method, const std::string& path, int status = 200, std::string body = "{}")
    {
        m_sim->add_http_route(method, path, [this, status, body](const sim::HttpRequest& request) {
            std::lock_guard lock(m_mutex);
            m_requests.push_back(request);
            return sim::make_reply(status, body);
        });
    }
    // Fails the test unless exactly one request was recorded. It returns a copy, the last one if
    // there are several and an empty request if there are none, so the caller's own expectations
    // can still run.
    sim::HttpRequest only_request()
    {
        std::lock_guard lock(m_mutex);
        EXPECT_EQ(m_requests.size(), 1u);
        return m_requests.empty() ? sim::HttpRequest {} : m_requests.back();
    }

    std::mutex m_mutex;
    // Guarded by m_mutex while handlers may be appending. It grows over the whole test unless the
    // test clears it.
    std::vector<sim::HttpRequest> m_requests;
};

// The call receives the client as an argument, so the table can be built before the client exists.
struct AccountCase
{
    const char* label;
    std::function<HttpResponse(BrokerAPI&)> call;
    std::string method, path, body;
};

TEST_F(HttpResourcesTest, AccountResourcesSendTheirMethodPathAndBody)
{
    const std::vector<AccountCase> cases = {
        { "appinit", [](BrokerAPI& api) { return api.appinit()(); }, "GET", "/api/appinit", "" },
        { "getprofile", [](BrokerAPI& api) { return api.getprofile()(); }, "GET", "/api/getprofile", "" },
        { "token", [](BrokerAPI& api) { return api.token()(); }, "GET", "/api/auth/token", "" },
        { "buyback", [](BrokerAPI& api) { return api.buyback()(123); }, "POST", "/api/billing/buyback",
            "option_id=123" },
        { "changebalance", [](BrokerAPI& api) { return api.changebalance()(456); }, "POST",
            "/api/profile/changebalance", "balance_id=456" },
    };
    auto api = make_client();
    for (const auto& c : cases) {
        m_requests.clear();
        // The body is deliberately not JSON: a resource that tried to parse its reply would fail
        // here.
        record(c.method, c.path, 200, "not json at all");
        HttpResponse response = c.call(*api);
        EXPECT_EQ(response.status, 200) << c.label;
        EXPECT_EQ(response.body, "not json at all") << c.label; // unparsed, as it came
        auto request = only_request();
        EXPECT_EQ(request.target, c.path) << c.label; // no query
        EXPECT_EQ(request.body, c.body) << c.label;
    }
    // These paths are relative to the "/api/" prefix: "auth/token" is the resource that arrived
    // above as "/api/auth/token".
    EXPECT_EQ(http::Token::kUrl, "auth/token");
    EXPECT_EQ(http::Buyback::kUrl, "billing/buyback");
    EXPECT_EQ(http::Changebalance::kUrl, "profile/changebalance");
    EXPECT_EQ(api->prepare_http_url(api->appinit()), "https://" + m_sim->host() + "/api/appinit");
}

// A reply is read up to the cap and no further: past it the request fails instead
// of growing a buffer for as long as the peer keeps sending.
TEST_F(HttpResourcesTest, ReplyBodiesPastTheCapAreAnError)
{
    auto api = make_client();
    // The two sizes sit on either side of the limit: a body of exactly kMaxBodyBytes is still
    // accepted, and one byte more raises TransportError.
    for (const std::size_t size : { HttpSession::kMaxBodyBytes, HttpSession::kMaxBodyBytes + 1 }) {
        record("GET", "/api/appinit", 200, std::string(size, 'x'));
        if (size <= HttpSession::kMaxBodyBytes) {
            EXPECT_EQ(api->appinit()().body.size(), size);
        } else {
            EXPECT_THROW(api->appinit()(), TransportError);
        }
    }
}

TEST_F(HttpResourcesTest, ErrorStatusRaisesOnTheRestPathAndComesBackOnTheAbsolutePath)
{
    auto api = make_client();
    for (int status : { 404, 500 }) {
        record("GET", "/api/appinit", status, "boom");
        // A try block rather than EXPECT_THROW, because the status carried by the exception is
        // checked too. ADD_FAILURE is reached only when the call returns normally.
        try {
            api->appinit()();
            ADD_FAILURE() << status << " did not raise";
        } catch (const HttpError& e) {
            EXPECT_EQ(e.status(), status);
        }
        // The same two statuses come back here as an ordinary response, with body and status
        // intact, so callers of logout must test the status themselves.
        record("POST", "/api/v1.0/logout", status, "gone");
        HttpResponse response = api->logout()();
        EXPECT_EQ(response.status, status);
        EXPECT_EQ(response.body, "gone");
    }
}

TEST_F(HttpResourcesTest, LoginFormFieldsInOrder)
{
    // Only this path is recorded, so all three login calls must arrive here for only_request to
    // find them. The bodies are form encoded: "@" becomes %40 and a space becomes "+".
    record("POST", "/api/v2/login", 200, "{}");
    auto api = make_client();
    api->login()(kEmail, kPassword);
    EXPECT_EQ(only_request().body, "identifier=ana%40example.test&password=s3nh%40+forte");
    // Without this the next only_request would count two requests and fail.
    m_requests.clear();
    api->login_2fa()(kEmail, kPassword, "t3");
    EXPECT_EQ(only_request().body, "identifier=ana%40example.test&password=s3nh%40+forte&token=t3");
    m_requests.clear();
    api->loginv2()(kEmail, kPassword);
    EXPECT_EQ(only_request().body, "identifier=ana%40example.test&password=s3nh%40+forte");
    EXPECT_EQ(http::Loginv2::kUrl, "/v2");
}

TEST_F(HttpResourcesTest, TwoFactorBodiesAndHeadersOverTheSessionHeaders)
{
    record("POST", "/api/v2/verify/2fa", 400, R"({"code":"x"})");
    auto api = make_client();
    // One header that the two-factor call sets itself and one that it does not: the first must be
    // overridden for the request, the second must pass through.
    api->set_session({}, { { "User-Agent", "session-agent" }, { "X-Keep", "yes" } });

    HttpResponse response = api->send_sms_code()("tok");
    EXPECT_EQ(response.status, 400); // no status test on this path
    auto request = only_request();
    EXPECT_EQ(request.body, R"({"method": "sms", "token": "tok"})");
    EXPECT_EQ(request.header("accept"), "application/json");
    EXPECT_EQ(request.header("content-type"), "application/json");
    EXPECT_EQ(request.header("referer"), "https://" + m_sim->host() + "/en/login");
    EXPECT_EQ(request.header("sec-fetch-mode"), "cors");
    // The expected value is the last entry of two_factor_headers, so this line depends on
    // User-Agent staying last in that list.
    EXPECT_EQ(request.header("user-agent"), http::two_factor_headers("h").back().second);
    EXPECT_EQ(request.header("x-keep"), "yes");
    EXPECT_EQ(api->session().headers().front().second, "session-agent"); // only this request changed it

    // The code goes out as JSON text whatever its type: the number 123 becomes "123", and "00123"
    // keeps its leading zeros, which a number would lose.
    const std::vector<std::pair<Json, std::string>> codes = {
        { 123, R"({"code": "123", "token": "t2"})" },
        { "00123", R"({"code": "00123", "token": "t2"})" },
    };
    for (const auto& [code, body] : codes) {
        m_requests.clear();
        api->verify_2fa()(code, "t2");
        EXPECT_EQ(only_request().body, body);
    }
    m_requests.clear();
    // A default Json is null and must be sent as a bare null, not as an empty or quoted text.
    api->verify_2fa()("1", Json());
    EXPECT_EQ(only_request().body, R"({"code": "1", "token": null})");
}

TEST_F(HttpResourcesTest, SessionCookieGoesOnlyToTheConfiguredHostsAndRedirectsAreNotFollowed)
{
    // This route is added directly, not through record, so m_requests holds only what reaches the
    // redirect's target and an empty list means nobody went there.
    m_sim->add_http_route("GET", "/api/appinit", [](const sim::HttpRequest&) {
        sim::HttpReply reply = sim::make_reply(302, "");
        reply.headers.emplace_back("Location", "/api/getprofile");
        return reply;
    });
    record("GET", "/api/getprofile");
    auto api = make_client();
    api->session().set_cookie("ssid", "secret-session");
    EXPECT_EQ(api->session().cookie("ssid"), "secret-session");

    EXPECT_EQ(api->appinit()().status, 302);
    EXPECT_TRUE(m_requests.empty()); // the redirect was not followed

    api->getprofile()();
    EXPECT_EQ(only_request().cookie("ssid"), "secret-session");

    // "localhost" is the same server under a name that is not configured.
    m_requests.clear();
    // Certificate and server are reached as before; only the host name in the URL differs, and
    // that alone must keep the cookie back.
    api->send_http_request_v2("https://localhost:" + std::to_string(m_sim->port()) + "/api/getprofile", "GET");
    EXPECT_EQ(only_request().cookie("ssid"), "");
}

TEST_F(HttpResourcesTest, TakingTheSessionDropsBrowsingCookiesKeepsLastingOnesAndAddsTheGiven)
{
    // Three cookies for three outcomes: the first has no expiry and so lasts only for the browsing
    // session, the second has one far ahead, and the third is replaced by name below.
    m_sim->add_http_route("GET", "/api/appinit", [](const sim::HttpRequest&) {
        sim::HttpReply reply = sim::make_reply(200, "{}");
        reply.headers.emplace_back("Set-Cookie", "browsing=1; Path=/");
        reply.headers.emplace_back("Set-Cookie", "lasting=2; Path=/; Expires=Fri, 01 Jan 2100 00:00:00 GMT");
        reply.headers.emplace_back("Set-Cookie", "given=old; Path=/");
        return reply;
    });
    record("GET", "/api/getprofile");
    auto api = make_client();
    // This call must come before set_session: its reply is what fills the cookie store that
    // set_session then sorts out.
    api->appinit()();

    api->set_session({ { "given", "new" } }, {});
    api->getprofile()();
    const auto cookies = only_request().cookies;
    EXPECT_EQ(cookies.count("browsing"), 0u);
    // The count is tested first because at() throws on a missing key; a lost cookie then shows up
    // as a plain mismatch.
    EXPECT_EQ(cookies.count("lasting") ? cookies.at("lasting") : "", "2");
    EXPECT_EQ(cookies.count("given") ? cookies.at("given") : "", "new");
}

TEST_F(HttpResourcesTest, OneSessionServesManyThreadsWithOneCookieStore)
{
    record("GET", "/api/getprofile");
    auto api = make_client();
    // Set once, before the threads start, so each request has to take it from the shared store.
    api->session().set_cookie("ssid", "shared-session");
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10; ++i)
                api->getprofile()();
        });
    for (auto& thread : threads)
        thread.join();
    std::lock_guard lock(m_mutex);
    // 8 threads with 10 calls each make 80 requests. Fewer would mean a lost call, so the test
    // stops here before looking at the cookies.
    ASSERT_EQ(m_requests.size(), 80u);
    for (const auto& request : m_requests)
        EXPECT_EQ(request.cookie("ssid"), "shared-session");
}

TEST_F(HttpResourcesTest, TransportFailuresAreErrorsWithAClearReason)
{
    auto api = make_client();
    // The certificate file is spoiled after the client is made but before its first request, so
    // the failure has to surface from the call itself.
    robo::test::TempDir::write(m_dir / "cacert.pem", "not a certificate");
    EXPECT_THROW(api->appinit()(), TransportError);

    // With no hosts configured there is nothing to connect to. The error must name Servidores.ini,
    // so that the reader of the message learns which file is concerned.
    BrokerAPI unconfigured("", kEmail, kPassword, BrokerHosts {});
    try {
        unconfigured.appinit()();
        ADD_FAILURE() << "no error without a host";
    } catch (const TransportError& e) {
        EXPECT_NE(std::string(e.what()).find("Servidores.ini"), std::string::npos);
    }
}

} // namespace
} // namespace robo::brokerapi::test
