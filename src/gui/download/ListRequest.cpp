/*
 * Turns a list's key into an HTTP request and the answer into either list text or a sentence for
 * the user. fetch_list reports only whether a complete answer came, so an HTTP 404 arrives with a
 * status and no error. list_text_from_answer looks at the body alone, which leaves the status
 * check to its caller. list_failure reads the same reply for the log, the transport error first
 * and the status after it.
 */
#include "gui/download/ListRequest.h"

#include "util/LibraryText.h"

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

namespace robo {

namespace {

struct CurlFree
{
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

struct CurlListFree
{
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Receives the body during a transfer. overflow records that the cap ended it, since libcurl
// itself would report a plain write error.
struct CappedBody
{
    std::string text;
    std::size_t limit = 0;
    bool overflow = false;
};

std::size_t append_capped(char* data, std::size_t size, std::size_t count, void* target)
{
    auto& body = *static_cast<CappedBody*>(target);
    const std::size_t bytes = size * count;
    // Checked before appending, so text never exceeds limit: with a limit of 10 and 8 bytes held,
    // 2 more fit and 3 are refused whole.
    if (body.text.size() + bytes > body.limit) {
        body.overflow = true;
        return 0; // aborts the transfer
    }
    body.text.append(data, bytes);
    return bytes;
}

std::string scheme_of(std::string_view url)
{
    const auto colon = url.find("://");
    std::string scheme(url.substr(0, colon == std::string_view::npos ? 0 : colon));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return scheme;
}

// In characters, not bytes: a UTF-8 continuation byte starts no character.
std::size_t longest_line_chars(std::string_view text)
{
    std::size_t longest = 0;
    std::size_t current = 0;
    for (const char c : text) {
        if (c == '\n' || c == '\r') {
            current = 0;
        } else if ((static_cast<unsigned char>(c) & 0xC0U) != 0x80U) {
            // Counts ASCII and UTF-8 lead bytes, so "ação" is 4 characters though it takes 6
            // bytes.
            longest = std::max(longest, ++current);
        }
    }
    return longest;
}

} // namespace

// Only the space is dropped from the name, and the suffixes bring their own colons: "Abc Def", 2,
// 5, ":1m", ":smg" gives "abcdef_lista:2:5:1m:smg".
std::string lista_key(
    std::string_view nome, int nivel, int dia, std::string_view period_suffix, std::string_view gale_suffix)
{
    std::string product;
    for (const char c : nome) {
        if (c != ' ')
            product += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return product + "_lista:" + std::to_string(nivel) + ":" + std::to_string(dia) + std::string(period_suffix)
        + std::string(gale_suffix);
}

ListReply fetch_list(const ListFetchOptions& options, const std::string& key)
{
    static std::once_flag initialised;
    // Fetches may start on several threads; call_once makes the later ones wait until libcurl's
    // global set-up is complete.
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    ListReply reply;
    const std::string scheme = scheme_of(options.url);
    if (scheme != "http" && scheme != "https") {
        reply.error = "endereço da lista sem http:// ou https://";
        reply.own_error = true;
        return reply;
    }
    const std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
    if (!curl) {
        reply.error = "curl_easy_init falhou";
        reply.own_error = true;
        return reply;
    }
    CURL* h = curl.get();

    // Escaping turns each colon of the key into %3A, so "abc_lista:2:5" is sent as
    // "abc_lista%3A2%3A5". The buffer belongs to libcurl and has to go back through curl_free.
    const std::unique_ptr<char, decltype(&curl_free)> escaped(
        curl_easy_escape(h, key.data(), static_cast<int>(key.size())), &curl_free);
    if (!escaped) {
        reply.error = "chave da lista inválida";
        reply.own_error = true;
        return reply;
    }
    const std::string form = std::string("lista_key=") + escaped.get();
    const std::unique_ptr<curl_slist, CurlListFree> headers(
        curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded"));
    // Followed redirects keep to the setting's own level of protection.
    const char* protocols = scheme == "https" ? "https" : "http,https";

    // libcurl keeps pointers to body, errorText, form and headers, not copies, so all four must
    // stay alive and in place until curl_easy_perform returns.
    CappedBody body;
    body.limit = options.max_bytes;
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(h, CURLOPT_URL, options.url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    // Replaces only the method word. CURLOPT_POSTFIELDS would make this a POST; with both set, a
    // GET goes out that still carries the form body.
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "GET");
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, form.c_str());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(form.size()));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, options.max_redirects);
    curl_easy_setopt(h, CURLOPT_POSTREDIR, static_cast<long>(CURL_REDIR_POST_ALL)); // the key goes along
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout.count()));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(options.total_timeout.count()));
    // Stops an answer whose announced length is too large before its body is read; append_capped
    // catches those that announce none.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.max_bytes));
    // Keeps libcurl from using signals for its timeouts, which would affect the whole process when
    // a fetch runs on a thread of its own.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_CAINFO, options.ca_file.string().c_str());
    // Cleared so that a default certificate directory of libcurl adds no authorities to those in
    // ca_file.
    curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, append_capped);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);

    const CURLcode code = curl_easy_perform(h);
    if (code != CURLE_OK) {
        // Both caps end in the same message. For other failures errorText is preferred as the more
        // specific, with the general text of the code when it is empty.
        if (body.overflow || code == CURLE_FILESIZE_EXCEEDED) {
            reply.error = "resposta maior que o limite";
            reply.own_error = true;
        } else
            reply.error = errorText[0] != '\0' ? std::string(errorText) : std::string(curl_easy_strerror(code));
        return reply;
    }
    // Reached for any HTTP status. On the error paths above, status stays 0 and body empty, even
    // if part of an answer had arrived.
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &reply.status);
    reply.body = std::move(body.text);
    return reply;
}

ListFailure list_failure(const ListReply& reply)
{
    static const std::string kFailed = "Download da lista falhou";
    // Must precede the status tests: a failed transfer has status 0, which would otherwise be
    // reported as a refusal by the server.
    if (reply.error) {
        if (reply.own_error) {
            return { kFailed + ": " + *reply.error + ".", std::nullopt };
        }
        if (const auto reason = known_library_text_in_portuguese(*reply.error)) {
            return { kFailed + ": " + *reason, std::nullopt };
        }
        return { kFailed + "; o motivo está no erro_log da pasta Logs.", "Download da lista falhou: " + *reply.error };
    }
    const std::string status = "(HTTP " + std::to_string(reply.status) + ").";
    if (reply.status == 404) {
        return { "Lista não encontrada " + status, std::nullopt };
    }
    if (reply.status >= 500) {
        return { "Servidor de listas com falha " + status, std::nullopt };
    }
    // Takes whatever is left except 200, so a 204 counts as a refusal just as a 403 does.
    if (reply.status != 200) {
        return { "Servidor de listas recusou o pedido " + status, std::nullopt };
    }
    return { "Resposta do servidor de listas sem lista.", std::nullopt };
}

std::optional<std::string> list_text_from_answer(std::string_view body)
{
    // The false argument makes malformed JSON come back as a discarded value instead of an
    // exception; the same holds for the inner parse.
    const auto outer = nlohmann::json::parse(body, nullptr, false);
    if (outer.is_discarded() || !outer.is_string())
        return std::nullopt;
    const auto inner = nlohmann::json::parse(outer.get_ref<const std::string&>(), nullptr, false);
    if (inner.is_discarded() || !inner.is_object())
        return std::nullopt;
    const auto data = inner.find("data");
    if (data == inner.end() || !data->is_array() || data->empty())
        return std::nullopt;
    const auto& first = (*data)[0];
    // Elements past the second are ignored: an inner text of {"data":[[7,"x"]]} yields x, while
    // [["x"]] yields nothing.
    if (!first.is_array() || first.size() < 2 || !first[1].is_string())
        return std::nullopt;
    std::string text = first[1].get<std::string>();
    // A line of exactly 500 characters passes; one of 501 rejects the whole text. An empty text
    // passes and is returned as an empty string, not as nothing.
    if (longest_line_chars(text) > kMaxListLineChars)
        return std::nullopt;
    return text;
}

} // namespace robo
