#include "brokerapi/HttpSession.h"

#include "brokerapi/BoundedJson.h"
#include "brokerapi/TlsHostCheck.h"
#include "util/SecretText.h"
#include "util/Text.h"

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <array>
#include <memory>
#include <mutex>
#include <sstream>

namespace robo::brokerapi {

namespace {

std::once_flag g_curlInit;

// The form encoding of the broker's web peers: spaces as "+", everything but
// letters, digits and "_.-~" as %XX; appended to `out`.
void append_quoted(std::string& out, const std::string& text)
{
    static const char* hex = "0123456789ABCDEF";
    for (unsigned char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.'
            || c == '-' || c == '~') {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
}

// Sized for the worst case up front: a form may carry the password, and a
// buffer that grows would leave copies of it in the memory it frees.
std::string encode_fields(const FormFields& fields)
{
    std::size_t most = 0;
    for (const auto& [name, value] : fields)
        most += 3 * (name.size() + value.size()) + 2;
    std::string out;
    out.reserve(most);
    for (const auto& [name, value] : fields) {
        if (!out.empty())
            out += '&';
        append_quoted(out, name);
        out += '=';
        append_quoted(out, value);
    }
    return out;
}

// Each new TLS connection checks its host in OpenSSL's verification as the
// WebSocket does (TlsHostCheck.h), on top of the library's own check, so the
// two transports take and refuse the same certificates.
CURLcode check_host_as_the_websocket(CURL* handle, void* sslContext, void*)
{
    char* url = nullptr;
    if (curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &url) != CURLE_OK || url == nullptr)
        return CURLE_SSL_CONNECT_ERROR;
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), &curl_url_cleanup);
    char* host = nullptr;
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url, 0) != CURLUE_OK
        || curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK)
        return CURLE_SSL_CONNECT_ERROR;
    const std::string name(host);
    curl_free(host);
    auto* context = static_cast<SSL_CTX*>(sslContext);
    return require_peer_host(SSL_CTX_get0_param(context), name) ? CURLE_OK : CURLE_SSL_CONNECT_ERROR;
}

// Overwrites a request body once the request is over, however it ends.
struct WipeOnExit
{
    std::string& text;
    explicit WipeOnExit(std::string& wiped)
        : text(wiped)
    {
    }
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;
    ~WipeOnExit() { wipe_text(text); }
};

// Each header of `over` replaces every same-named one (any case) in `base`,
// or is appended when `base` has none.
void overlay_headers(HeaderList& base, const HeaderList& over)
{
    for (const auto& [name, value] : over) {
        bool replaced = false;
        for (auto& [have, old] : base)
            if (iequals(have, name)) {
                old = value;
                replaced = true;
            }
        if (!replaced)
            base.emplace_back(name, value);
    }
}

std::string host_without_port(const std::string& host)
{
    if (!host.empty() && host.front() == '[') {
        auto end = host.find(']');
        return end == std::string::npos ? host : host.substr(1, end - 1);
    }
    auto colon = host.find(':');
    return colon == std::string::npos ? host : host.substr(0, colon);
}

struct Capture
{
    HeaderList headers;
    std::vector<std::pair<std::string, std::string>> cookies;
    std::string body;
    bool overflowed = false;
};

size_t on_body(char* data, size_t size, size_t count, void* user)
{
    auto* capture = static_cast<Capture*>(user);
    if (size * count > HttpSession::kMaxBodyBytes - capture->body.size()) {
        capture->overflowed = true;
        return 0; // ends the transfer
    }
    capture->body.append(data, size * count);
    return size * count;
}

size_t on_header(char* data, size_t size, size_t count, void* user)
{
    auto* capture = static_cast<Capture*>(user);
    std::string line(data, size * count);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    if (line.rfind("HTTP/", 0) == 0) { // a new response (e.g. after 100 Continue)
        capture->headers.clear();
        capture->cookies.clear();
        return size * count;
    }
    auto colon = line.find(':');
    if (colon == std::string::npos)
        return size * count;
    std::string name = line.substr(0, colon);
    std::string value = std::string(trim(line.substr(colon + 1)));
    capture->headers.emplace_back(name, value);
    if (iequals(name, "Set-Cookie")) {
        auto pair = value.substr(0, value.find(';'));
        auto eq = pair.find('=');
        if (eq != std::string::npos)
            capture->cookies.emplace_back(
                std::string(trim(pair.substr(0, eq))), std::string(trim(pair.substr(eq + 1))));
    }
    return size * count;
}

struct SlistDeleter
{
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct EasyDeleter
{
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

} // namespace

std::optional<std::string> HttpResponse::cookie(const std::string& name) const
{
    std::optional<std::string> found;
    for (const auto& [key, value] : cookies)
        if (key == name)
            found = value; // the last one set wins, as in a cookie store
    return found;
}

Json HttpResponse::json() const
{
    // Nested past the client's bound, a body is no answer it can read.
    if (nested_deeper_than(body))
        throw Json::parse_error::create(101, 0, "answer nested too deep", nullptr);
    return Json::parse(body);
}

HttpError::HttpError(long status)
    : std::runtime_error("HTTP error status " + std::to_string(status))
    , m_status(status)
{
}

struct HttpSession::Impl
{
    std::vector<std::string> hosts;
    std::filesystem::path caFile;
    HttpTimeouts timeouts;
    CURLSH* share = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
    mutable std::mutex headersMutex;
    HeaderList defaults;
    // One easy handle on the shared store for the session's own cookie operations.
    mutable std::mutex cookieMutex;
    std::unique_ptr<CURL, EasyDeleter> cookieHandle;

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user)
    {
        static_cast<Impl*>(user)->locks[static_cast<std::size_t>(data)].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* user)
    {
        static_cast<Impl*>(user)->locks[static_cast<std::size_t>(data)].unlock();
    }

    // Idle handles, each with its own live connections and resumable TLS
    // sessions. A handle serves one request at a time, so no connection is
    // touched by two threads at once (the library does not support a shared
    // connection cache under concurrent threads), and the next request reuses
    // what an earlier one opened.
    std::mutex idleMutex;
    std::vector<std::unique_ptr<CURL, EasyDeleter>> idle;
    static constexpr std::size_t kMaxIdle = 8;

    // The options every request starts from, on a new handle or one given back.
    void configure(CURL* h) const
    {
        curl_easy_setopt(h, CURLOPT_SHARE, share);
        curl_easy_setopt(h, CURLOPT_COOKIEFILE, ""); // cookie engine on, nothing read from disk
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_PROXY, ""); // no proxy from the environment
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
        // Whatever the machine's OpenSSL configuration allows, nothing older than TLS 1.2.
        curl_easy_setopt(h, CURLOPT_SSLVERSION, CURL_SSLVERSION_TLSv1_2);
        curl_easy_setopt(h, CURLOPT_CAINFO, caFile.string().c_str());
        curl_easy_setopt(h, CURLOPT_CAPATH, nullptr); // trust the given file alone
        curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, &check_host_as_the_websocket);
        curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeouts.connect.count()));
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeouts.total.count()));
    }

    std::unique_ptr<CURL, EasyDeleter> new_handle() const
    {
        std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
        if (!handle)
            throw TransportError("could not start an HTTP request");
        configure(handle.get());
        return handle;
    }

    std::unique_ptr<CURL, EasyDeleter> take_handle()
    {
        std::unique_ptr<CURL, EasyDeleter> handle;
        {
            std::lock_guard lock(idleMutex);
            if (!idle.empty()) {
                handle = std::move(idle.back());
                idle.pop_back();
            }
        }
        if (!handle)
            return new_handle();
        configure(handle.get());
        return handle;
    }

    // The options go back to their defaults at once, so an idle handle keeps
    // no pointer to a request's body, headers or error buffer; its
    // connections and TLS sessions stay.
    void give_back(std::unique_ptr<CURL, EasyDeleter> handle) noexcept
    {
        // The list of cookie files is let go first: a reset forgets it without
        // freeing it. The shared cookies stay in the share.
        curl_easy_setopt(handle.get(), CURLOPT_COOKIEFILE, nullptr);
        curl_easy_reset(handle.get());
        try {
            std::lock_guard lock(idleMutex);
            if (idle.size() < kMaxIdle)
                idle.push_back(std::move(handle));
        } catch (...) {
            // An idle handle only saves a connection; the next request opens its own.
        }
    }

    // A handle taken for one request and given back after it, whatever ends it.
    class Lease
    {
    public:
        explicit Lease(Impl& impl)
            : m_impl(impl)
            , m_handle(impl.take_handle())
        {
        }
        ~Lease() { m_impl.give_back(std::move(m_handle)); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        CURL* get() const { return m_handle.get(); }

    private:
        Impl& m_impl;
        std::unique_ptr<CURL, EasyDeleter> m_handle;
    };
};

HttpSession::HttpSession(std::vector<std::string> hosts, std::filesystem::path ca_file, HttpTimeouts timeouts)
    : m_impl(std::make_unique<Impl>())
{
    std::call_once(g_curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    m_impl->hosts = std::move(hosts);
    m_impl->caFile = std::move(ca_file);
    m_impl->timeouts = timeouts;
    m_impl->share = curl_share_init();
    curl_share_setopt(m_impl->share, CURLSHOPT_LOCKFUNC, &Impl::lock);
    curl_share_setopt(m_impl->share, CURLSHOPT_UNLOCKFUNC, &Impl::unlock);
    curl_share_setopt(m_impl->share, CURLSHOPT_USERDATA, m_impl.get());
    curl_share_setopt(m_impl->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    curl_share_setopt(m_impl->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    m_impl->cookieHandle = m_impl->new_handle();
}

HttpSession::~HttpSession()
{
    m_impl->cookieHandle.reset();
    m_impl->idle.clear();
    curl_share_cleanup(m_impl->share);
}

HttpTimeouts HttpSession::timeouts() const
{
    return m_impl->timeouts;
}

HttpResponse HttpSession::request(const std::string& method, const std::string& url, const HttpBody& data,
    const FormFields& params, const HeaderList& headers)
{
    const Impl::Lease handle(*m_impl);
    CURL* h = handle.get();

    std::string fullUrl = url;
    if (!params.empty()) {
        fullUrl += url.find('?') == std::string::npos ? '?' : '&';
        fullUrl += encode_fields(params);
    }
    curl_easy_setopt(h, CURLOPT_URL, fullUrl.c_str());

    HeaderList merged = this->headers();
    overlay_headers(merged, headers);

    std::string body;
    const WipeOnExit wipeBody { body };
    bool hasBody = false;
    if (const auto* form = std::get_if<FormFields>(&data)) {
        body = encode_fields(*form);
        hasBody = true;
        bool typed = false;
        for (const auto& [name, value] : merged)
            typed = typed || iequals(name, "Content-Type");
        if (!typed)
            merged.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    } else if (const auto* text = std::get_if<std::string>(&data)) {
        body = *text;
        hasBody = true;
    }

    std::unique_ptr<curl_slist, SlistDeleter> headerList;
    const auto append = [&headerList](const std::string& line) {
        curl_slist* next = curl_slist_append(headerList.get(), line.c_str());
        headerList.release();
        headerList.reset(next);
    };
    for (const auto& [name, value] : merged)
        append(name + ": " + value);
    append("Expect:"); // no "Expect: 100-continue" round trip
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headerList.get());

    if (method == "GET") {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else if (method == "POST") {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
    } else {
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    if (hasBody || method == "POST") {
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        // Not copied by the library, whose copy would be freed unwiped; `body` outlives the transfer.
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.c_str());
    }

    Capture capture;
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &capture);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &capture);

    std::array<char, CURL_ERROR_SIZE> error {};
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error.data());
    CURLcode code = curl_easy_perform(h);
    if (capture.overflowed)
        throw TransportError("the reply from " + url + " is larger than " + std::to_string(kMaxBodyBytes) + " bytes");
    if (code != CURLE_OK) {
        // The URL and the error only: never the body, headers or cookies.
        std::string why = error[0] ? error.data() : curl_easy_strerror(code);
        throw TransportError("no answer from " + url + ": " + why);
    }
    HttpResponse response;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
    response.headers = std::move(capture.headers);
    response.cookies = std::move(capture.cookies);
    response.body = std::move(capture.body);
    return response;
}

void HttpSession::merge_headers(const HeaderList& headers)
{
    std::lock_guard lock(m_impl->headersMutex);
    overlay_headers(m_impl->defaults, headers);
}

HeaderList HttpSession::headers() const
{
    std::lock_guard lock(m_impl->headersMutex);
    return m_impl->defaults;
}

void HttpSession::drop_session_cookies()
{
    std::lock_guard lock(m_impl->cookieMutex);
    curl_easy_setopt(m_impl->cookieHandle.get(), CURLOPT_COOKIELIST, "SESS");
}

void HttpSession::set_cookie(const std::string& name, const std::string& value)
{
    std::lock_guard lock(m_impl->cookieMutex);
    for (const auto& host : m_impl->hosts) {
        if (host.empty())
            continue;
        // Netscape form: host-only (no subdomains), path /, https only, no expiry.
        std::string line = host_without_port(host) + "\tFALSE\t/\tTRUE\t0\t" + name + "\t" + value;
        curl_easy_setopt(m_impl->cookieHandle.get(), CURLOPT_COOKIELIST, line.c_str());
    }
}

std::optional<std::string> HttpSession::cookie(const std::string& name) const
{
    std::lock_guard lock(m_impl->cookieMutex);
    curl_slist* list = nullptr;
    if (curl_easy_getinfo(m_impl->cookieHandle.get(), CURLINFO_COOKIELIST, &list) != CURLE_OK)
        return std::nullopt;
    std::unique_ptr<curl_slist, SlistDeleter> owned(list);
    std::optional<std::string> found;
    for (curl_slist* item = list; item; item = item->next) {
        std::vector<std::string> fields;
        std::stringstream line(item->data);
        std::string field;
        while (std::getline(line, field, '\t'))
            fields.push_back(field);
        if (fields.size() >= 7 && fields[5] == name)
            found = fields[6];
    }
    return found;
}

} // namespace robo::brokerapi
