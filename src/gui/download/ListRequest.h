#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace robo {

// The key by which the list server files a list: "{product}_lista:{level}:{day}"
// followed by the period and gale suffixes (":1m", ":smg"...). The product
// field is the product name in lower case without blanks; the day has no
// leading zero.
std::string lista_key(
    std::string_view nome, int nivel, int dia, std::string_view period_suffix, std::string_view gale_suffix);

// Where and how a list is fetched. The list drives real-money orders, so
// every wait is bounded (a window waits for its fetches when it goes), the answer is
// capped, redirects are few and never leave http/https, an https setting
// never follows a redirect to plain http, and TLS always verifies the peer
// and its host name against `ca_file`.
struct ListFetchOptions
{
    std::string url; // full URL of the list endpoint, http:// or https://
    std::filesystem::path ca_file = "cacert.pem";
    std::chrono::milliseconds connect_timeout { 5000 };
    std::chrono::milliseconds total_timeout { 10000 };
    std::size_t max_bytes = 2 * 1024 * 1024;
    long max_redirects = 3;
};

struct ListReply
{
    std::optional<std::string> error; // set when no complete answer came
    bool own_error = false; // the error is the robot's own Portuguese, not a library's text
    long status = 0; // of the last answer, after redirects
    std::string body;
};

// GET of the list endpoint with the form field lista_key in the body.
ListReply fetch_list(const ListFetchOptions& options, const std::string& key);

// A signal line is short. A text with a longer line is no list, and shown in
// the window it would take the text area minutes to lay out.
inline constexpr std::size_t kMaxListLineChars = 500;

// The list text of a 200 answer: a JSON string that holds JSON text of an
// object whose "data" list starts with a list whose second element is the
// text, none of whose lines is longer than kMaxListLineChars characters.
// Nothing when the answer has any other form.
std::optional<std::string> list_text_from_answer(std::string_view body);

// Why a fetch brought no list, for the user's log: the transport's reason in
// Portuguese, the HTTP status named, or an answer that holds no list. A
// library text the robot does not know may quote the server: the line then
// only points to the error log, and `detail` holds that text for it.
struct ListFailure
{
    std::string line;
    std::optional<std::string> detail;
};
ListFailure list_failure(const ListReply& reply);

} // namespace robo
