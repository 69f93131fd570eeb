/*
 * Adds one route whose handler checks the key, maps it to a file name, reads the whole file and
 * wraps its text in JSON twice.
 */
#include "brokersim/ListRoutes.h"

#include "brokersim/SimBroker.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace robo::sim {

namespace {

constexpr std::size_t kMaxKey = 200;

// The allowed characters leave out slashes and dots, so a key cannot name a path outside the
// folder.
bool valid_key(const std::string& key)
{
    return !key.empty() && key.size() <= kMaxKey && std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == ':';
    });
}

} // namespace

// The mapping is not one to one: "a:1" and "a_1" both read "a_1.txt".
std::string list_file_name(const std::string& key)
{
    std::string name = key;
    std::replace(name.begin(), name.end(), ':', '_');
    return name + ".txt";
}

void register_list_routes(SimBroker& broker, std::filesystem::path folder)
{
    broker.add_http_route("GET", "/listas", [folder = std::move(folder)](const HttpRequest& request) {
        const auto form = request.form();
        const auto field = form.find("lista_key");
        if (field == form.end() || !valid_key(field->second))
            return make_reply(400, R"({"code":"invalid_key"})");
        std::ifstream in(folder / list_file_name(field->second), std::ios::binary);
        if (!in)
            return make_reply(404, R"({"code":"not_found"})");
        const std::string text { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
        // The explicit array calls matter: from plain braces the library would read a pair that
        // starts with a string as an object, giving {"key": "text"}.
        const nlohmann::json inner
            = { { "data", nlohmann::json::array({ nlohmann::json::array({ field->second, text }) }) } };
        // A file that is not UTF-8 still answers; its bad bytes become U+FFFD.
        const auto replace = nlohmann::json::error_handler_t::replace;
        // The inner dump becomes a JSON string that is dumped again, so a client parses twice. Bad
        // bytes are replaced in the inner dump, which leaves the outer one valid UTF-8.
        return make_reply(200, nlohmann::json(inner.dump(-1, ' ', false, replace)).dump());
    });
}

} // namespace robo::sim
