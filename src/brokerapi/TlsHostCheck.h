#pragma once

#include <string>

struct X509_VERIFY_PARAM_st;

namespace robo::brokerapi {

// Makes the peer certificate's host check part of OpenSSL's own verification,
// the same on every transport: an address must stand among the certificate's
// IP subjectAltNames, a name among its DNS ones (wildcards only as a whole
// left-most label), and the subject's common name is never read. False when
// OpenSSL refuses the host; the connection must not go on then.
bool require_peer_host(X509_VERIFY_PARAM_st* param, const std::string& host);

} // namespace robo::brokerapi
