#pragma once

#include <string>

namespace robo::brokerapi::test {

// A throw-away CA and a server certificate it signed, in PEM form, made with
// the OpenSSL API at run time. `subject_alt_names` is an OpenSSL SAN list such
// as "DNS:broker.invalid" — tests choose names the client must refuse.
struct TestCertificates
{
    std::string ca_pem;
    std::string server_cert_pem;
    std::string server_key_pem;

    static TestCertificates make(const std::string& subject_alt_names);
};

} // namespace robo::brokerapi::test
