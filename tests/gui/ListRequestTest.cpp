/*
 * Follows a list from its key to its text: lista_key builds the key, fetch_list asks the server
 * for it and list_text_from_answer unwraps the text from the reply body. The first two tests work
 * on strings alone; the others go through the fixture's simulated TLS server, some with its fetch
 * options changed to provoke one outcome. gtest builds a new fixture for each test, so such
 * changes do not carry over. Failures of the exchange show in reply.error, refusals by the server
 * in reply.status.
 */
#include "ListServerFixture.h"

#include "util/LibraryText.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace robo {
namespace {

using namespace std::chrono_literals;

// The name loses its space and capitals, and level and day follow as plain numbers. The suffixes
// bring their own colons, so with both empty the key ends at the day.
TEST(ListKey, ProductFieldLevelDayAndSuffixes)
{
    EXPECT_EQ(lista_key("Dava Zelt", 3, 9, ":1m", ":smg"), "davazelt_lista:3:9:1m:smg");
    EXPECT_EQ(lista_key("Dava Zelt", 3, 5, ":15m", ":smg"), "davazelt_lista:3:5:15m:smg"); // no leading zero
    EXPECT_EQ(lista_key("Dava Zelt", 0, 31, "", ""), "davazelt_lista:0:31");
}

// The answer is JSON packed twice: the object is dumped to text and that text is dumped again as a
// JSON string, so {"data":[]} travels as "{\"data\":[]}" and has to be parsed two times.
std::string answer_of(const nlohmann::json& inner)
{
    return nlohmann::json(inner.dump()).dump();
}

using nlohmann::json;

json with_data(json data)
{
    return json::object({ { "data", std::move(data) } });
}

TEST(ListAnswer, OnlyTheDescribedFormGivesAList)
{
    // json::array is spelled out because nlohmann reads a braced list of pairs that start with a
    // string as an object.
    const json entry = json::array({ "k", "08:05;CADJPY;PUT;5" });
    EXPECT_EQ(list_text_from_answer(answer_of(with_data(json::array({ entry })))), "08:05;CADJPY;PUT;5");
    // Only the second element of the first entry counts: "x" and the whole second entry are passed
    // over.
    EXPECT_EQ(list_text_from_answer(answer_of(with_data(json::array({ json::array({ "k", "a", "x" }), entry })))), "a");
    // Up to the longest line allowed, counted in characters, whatever the line ends.
    std::string longest;
    // 250 rounds give 500 characters but 750 bytes, as ç takes two in UTF-8; a limit counted in
    // bytes would refuse this line.
    for (int i = 0; i < 250; ++i)
        longest += "çx";
    const std::string lines = "a\r\n" + longest + "\r" + longest + "\n";
    EXPECT_EQ(list_text_from_answer(answer_of(with_data(json::array({ json::array({ "k", lines }) })))), lines);
    // The 100000 open brackets must end in a refusal and not in a stack overflow. In the last body
    // one line of 501 characters, one over the limit, drops the whole list though its first line
    // is good.
    const std::string malformed[] = {
        "",
        "not json",
        with_data(json::array({ entry })).dump(), // an object, not a string holding one
        json("not json inside").dump(),
        answer_of(json::array()),
        answer_of(json::object({ { "dados", json::array({ entry }) } })),
        answer_of(with_data(json::array())),
        answer_of(with_data(json::array({ "k", "t" }))), // first entry not a list
        answer_of(with_data(json::array({ json::array({ "only one" }) }))),
        answer_of(with_data(json::array({ json::array({ "k", 42 }) }))), // list text not text
        answer_of(with_data("text")),
        std::string(100000, '['),
        answer_of(with_data(json::array({ json::array({ "k", "08:05;CADJPY;PUT;5\n" + std::string(501, 'x') }) }))),
    };
    for (const std::string& body : malformed)
        EXPECT_FALSE(list_text_from_answer(body)) << body.substr(0, 80);
}

class ListFetch : public test::ListServerFixture
{
};

TEST_F(ListFetch, AKnownKeyGivesItsListAndTheKeyTravelsFormEncoded)
{
    put_list("davazelt_lista:3:9:1m:smg", "08:05;CADJPY;PUT;5\nM5;EURUSD;15:00;PUT\nAção");
    const auto reply = fetch_list(fetch, "davazelt_lista:3:9:1m:smg");
    ASSERT_FALSE(reply.error) << *reply.error;
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(list_text_from_answer(reply.body), "08:05;CADJPY;PUT;5\nM5;EURUSD;15:00;PUT\nAção");
}

TEST_F(ListFetch, TheRequestIsAGetWithTheKeyPercentEscapedInAFormBody)
{
    sim::HttpRequest seen;
    // This handler answers in place of the fixture's /listas route and keeps a copy of the
    // request, which is read after fetch_list has returned.
    broker->add_http_route("GET", "/listas", [&](const sim::HttpRequest& request) {
        seen = request;
        return sim::make_reply(404, "{}");
    });
    const auto reply = fetch_list(fetch, "davazelt_lista:1:2:5m:smg");
    EXPECT_EQ(reply.status, 404);
    EXPECT_EQ(seen.method, "GET");
    EXPECT_EQ(seen.target, "/listas");
    EXPECT_EQ(seen.body, "lista_key=davazelt_lista%3A1%3A2%3A5m%3Asmg");
    EXPECT_EQ(seen.header("content-type"), "application/x-www-form-urlencoded");
}

TEST_F(ListFetch, AnUnknownKeyIsNotFoundAndAKeyThatCouldLeaveTheFolderIsRefused)
{
    EXPECT_EQ(fetch_list(fetch, "davazelt_lista:3:9:1m:smg").status, 404);
    // The file lies one folder above the lists, so the 400 for "../segredo" cannot come from a
    // missing file.
    test::TempDir::write(m_dir / "segredo.txt", "x");
    EXPECT_EQ(fetch_list(fetch, "../segredo").status, 400);
    EXPECT_EQ(fetch_list(fetch, "").status, 400);
}

TEST_F(ListFetch, RedirectsAreFollowedWithTheKeyWithinTheirLimits)
{
    put_list("davazelt_lista:1:1:1m:smg", "lista movida");
    const auto redirect = [](std::string location, int status = 302) {
        return [location, status](const sim::HttpRequest&) {
            sim::HttpReply reply = sim::make_reply(status, "");
            reply.headers.emplace_back("Location", location);
            return reply;
        };
    };
    broker->add_http_route("GET", "/antiga", redirect("/listas"));
    // Two hops: the 308 leads to /antiga, whose 302 leads to /listas, and the key has to survive
    // both.
    broker->add_http_route("GET", "/permanente", redirect("/antiga", 308));
    broker->add_http_route("GET", "/volta", redirect("/volta"));
    broker->add_http_route(
        "GET", "/rebaixa", redirect("http://127.0.0.1:" + std::to_string(broker->port()) + "/listas"));
    broker->add_http_route("GET", "/arquivo", redirect("file:///etc/passwd"));

    for (const char* path : { "/antiga", "/permanente" }) {
        fetch.url = url(path);
        const auto reply = fetch_list(fetch, "davazelt_lista:1:1:1m:smg");
        ASSERT_FALSE(reply.error) << path << ": " << *reply.error;
        EXPECT_EQ(reply.status, 200) << path;
        EXPECT_EQ(list_text_from_answer(reply.body), "lista movida") << path;
    }
    // A loop, a step down from https to plain http, and a non-web scheme all fail.
    for (const char* path : { "/volta", "/rebaixa", "/arquivo" }) {
        fetch.url = url(path);
        const auto reply = fetch_list(fetch, "davazelt_lista:1:1:1m:smg");
        EXPECT_TRUE(reply.error) << path;
        EXPECT_FALSE(list_text_from_answer(reply.body)) << path;
    }
}

TEST_F(ListFetch, ASlowServerEndsAtTheTotalBound)
{
    put_list("davazelt_lista:1:1:1m:smg", "tarde");
    fetch.total_timeout = 300ms;
    broker->scenario().answer_delay = 5s;
    const auto reply = fetch_list(fetch, "davazelt_lista:1:1:1m:smg");
    broker->scenario().answer_delay = 0ms;
    ASSERT_TRUE(reply.error);
    EXPECT_TRUE(reply.body.empty());
}

TEST_F(ListFetch, AnAnswerOverTheCapIsRefused)
{
    fetch.max_bytes = 4096;
    put_list("davazelt_lista:1:1:1m:smg", std::string(3000, 'a'));
    EXPECT_FALSE(fetch_list(fetch, "davazelt_lista:1:1:1m:smg").error);
    put_list("davazelt_lista:1:1:1m:smg", std::string(8000, 'a'));
    const auto reply = fetch_list(fetch, "davazelt_lista:1:1:1m:smg");
    ASSERT_TRUE(reply.error);
    EXPECT_EQ(*reply.error, "resposta maior que o limite");
}

TEST_F(ListFetch, ThePeerIsVerified)
{
    put_list("davazelt_lista:1:1:1m:smg", "x");
    test::TempDir other;
    sim::SimOptions options;
    options.dir = other.path();
    // It only lends its CA file; the request still goes to the fixture's broker, whose certificate
    // that CA did not sign. other is declared before it so that the folder outlives the broker.
    sim::SimBroker stranger(options); // another throw-away CA
    stranger.start();
    fetch.ca_file = stranger.ca_file();
    const auto reply = fetch_list(fetch, "davazelt_lista:1:1:1m:smg");
    ASSERT_TRUE(reply.error);
    // The window's line says why in Portuguese.
    EXPECT_EQ(library_text_in_portuguese(*reply.error),
        "certificado não confiável (não assinado por uma autoridade do cacert.pem)")
        << *reply.error;
}

TEST_F(ListFetch, OnlyWebAddressesAreAsked)
{
    for (const char* bad : { "ftp://127.0.0.1/listas", "file:///etc/passwd", "127.0.0.1:3000/listas", "" }) {
        fetch.url = bad;
        EXPECT_TRUE(fetch_list(fetch, "k").error) << bad;
    }
}

TEST_F(ListFetch, PlainHttpIsSpokenWhenTheSettingSaysSo)
{
    // The simulated server speaks only TLS: a plain request reaches it and gets no answer.
    fetch.url = "http://127.0.0.1:" + std::to_string(broker->port()) + "/listas";
    fetch.total_timeout = 1000ms;
    const auto reply = fetch_list(fetch, "k");
    EXPECT_TRUE(reply.error);
    // The failure has to come from the exchange itself: an http address must get past the check
    // that turns away other schemes.
    EXPECT_NE(*reply.error, "endereço da lista sem http:// ou https://");
}

} // namespace
} // namespace robo
