/*
 * Sends one HTTPS request through libcurl and gathers the reply into a single answer object. While
 * the transfer runs, libcurl hands body bytes and header lines to two callbacks, which append to
 * that answer. A separate helper picks a cookie's value out of the header values gathered.
 */
#include "TestHttps.h"

#include <curl/curl.h>

namespace robo::sim::test {

namespace {

// May run several times for one reply, so it appends. Returning any number other than the bytes
// given makes libcurl fail the transfer.
size_t collect_body(char* data, size_t size, size_t count, void* user)
{
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// Header names ignore case, so the first 11 characters are lowered before comparing: "Set-Cookie:
// ssid=abc; Path=/" is kept as "ssid=abc; Path=/", without the leading space and line end.
size_t collect_header(char* data, size_t size, size_t count, void* user)
{
    std::string line(data, size * count);
    const std::string prefix = "set-cookie:";
    if (line.size() > prefix.size()) {
        std::string head = line.substr(0, prefix.size());
        for (auto& c : head)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (head == prefix) {
            std::string value = line.substr(prefix.size());
            value.erase(0, value.find_first_not_of(' '));
            value.erase(value.find_last_not_of("\r\n") + 1);
            static_cast<std::vector<std::string>*>(user)->push_back(value);
        }
    }
    return size * count;
}

} // namespace

HttpsAnswer https_request(const std::string& method, const std::string& url, const std::filesystem::path& caFile,
    const std::string& body, const std::vector<std::string>& headers)
{
    HttpsAnswer answer;
    CURL* curl = curl_easy_init();
    curl_slist* list = nullptr;
    for (const auto& h : headers)
        list = curl_slist_append(list, h.c_str());
    const std::string ca = caFile.string();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str());
    curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // An empty string, unlike null, also switches off a proxy named in the environment.
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    // libcurl does not copy these bytes; `body` outlives the transfer.
    if (method == "POST" || !body.empty()) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    }
    if (list != nullptr)
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, collect_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &answer.set_cookies);
    const CURLcode rc = curl_easy_perform(curl);
    answer.transported = rc == CURLE_OK;
    if (!answer.transported)
        answer.error = curl_easy_strerror(rc);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    curl_slist_free_all(list);
    curl_easy_cleanup(curl);
    return answer;
}

std::string cookie_value(const HttpsAnswer& answer, const std::string& name)
{
    for (const auto& cookie : answer.set_cookies) {
        // For "ssid=abc; Path=/" the value starts at 5 and has 8 - 4 - 1 = 3 characters. Without a
        // ";" the count is huge and substr stops at the string's end.
        if (cookie.rfind(name + "=", 0) == 0)
            return cookie.substr(name.size() + 1, cookie.find(';') - name.size() - 1);
    }
    return {};
}

} // namespace robo::sim::test
