#include "brokerapi/TlsHostCheck.h"

#include <openssl/x509v3.h>

namespace robo::brokerapi {

bool require_peer_host(X509_VERIFY_PARAM* param, const std::string& host)
{
    if (param == nullptr || host.empty())
        return false;
    // A common name that happens to spell the host would otherwise stand in for
    // a subjectAltName list that names only something else.
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NEVER_CHECK_SUBJECT | X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    std::string bare = host;
    if (bare.size() > 2 && bare.front() == '[' && bare.back() == ']')
        bare = bare.substr(1, bare.size() - 2);
    // An address is checked as one; set1_ip_asc refuses whatever is not an address.
    if (X509_VERIFY_PARAM_set1_ip_asc(param, bare.c_str()) == 1)
        return true;
    return X509_VERIFY_PARAM_set1_host(param, bare.c_str(), bare.size()) == 1;
}

} // namespace robo::brokerapi
