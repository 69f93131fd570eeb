#pragma once

#include <memory>
#include <string>
#include <vector>

struct ssl_ctx_st;

namespace robo::sim {

// A throw-away certificate authority and a server certificate for the given host names
// and addresses, made at run time. The private keys live only in this object's memory.
class TestAuthority
{
public:
    // Throws std::runtime_error when OpenSSL fails or no name is given. The
    // first name is also the certificate's subject common name.
    explicit TestAuthority(const std::vector<std::string>& serverNames);
    // The same with a subject common name of its own, which need not be among the
    // subjectAltNames: a certificate that names a host in its subject alone.
    TestAuthority(const std::string& commonName, const std::vector<std::string>& serverNames);
    ~TestAuthority();
    TestAuthority(const TestAuthority&) = delete;
    TestAuthority& operator=(const TestAuthority&) = delete;

    // The CA certificate in PEM form: what clients must trust.
    const std::string& ca_pem() const;
    // Puts the server certificate chain and its key into a server TLS context.
    void install(ssl_ctx_st* context) const;

private:
    struct Keys;
    std::unique_ptr<Keys> m_keys;
    std::string m_caPem;
};

} // namespace robo::sim
