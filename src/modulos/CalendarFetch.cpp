/*
 * Performs one blocking HTTPS GET with libcurl and returns either a transport error or the status
 * and body. libcurl hands the body over in pieces to a callback that appends them to the reply. An
 * HTTP error status still counts as a reply, so callers must check `status` as well as `error`.
 */
#include "modulos/CalendarFetch.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace robo {

namespace {

struct CurlFree
{
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* target)
{
    // libcurl may call this several times per transfer; returning a count other than the bytes
    // received would make it abort.
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

} // namespace

CalendarReply fetch_calendar(const std::string& url)
{
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    CalendarReply reply;
    const std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
    if (!curl) {
        reply.error = "curl_easy_init falhou";
        return reply;
    }
    // A `url` that already holds a '?' gets the query joined with '&' instead.
    const std::string target = url + (url.find('?') == std::string::npos ? "?" : "&") + kCalendarQuery;
    char errorText[CURL_ERROR_SIZE] = {};
    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, target.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, "Mozilla");
    curl_easy_setopt(h, CURLOPT_TIMEOUT, 5L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_CAINFO, "cacert.pem");
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &reply.body);

    const CURLcode code = curl_easy_perform(h);
    if (code != CURLE_OK) {
        reply.error = errorText[0] != '\0' ? std::string(errorText) : std::string(curl_easy_strerror(code));
        // Drops what arrived before the failure, so a reply with an error has no partial body.
        reply.body.clear();
        return reply;
    }
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &reply.status);
    return reply;
}

} // namespace robo
