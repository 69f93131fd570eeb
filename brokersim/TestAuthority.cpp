/*
 * Makes a self-signed CA and a server certificate signed by it, both through OpenSSL, and loads
 * the server pair into a TLS context. The two-argument constructor does all the work in a fixed
 * order: CA key, CA certificate, server key, server certificate, then the PEM text of the CA. Each
 * certificate goes through make_cert, and a failed check ends in require, which throws, while the
 * smart pointers release whatever was already built.
 */
#include "brokersim/TestAuthority.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <boost/asio/ip/address.hpp>

#include <stdexcept>

namespace robo::sim {

namespace {

struct KeyFree
{
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct CertFree
{
    void operator()(X509* p) const { X509_free(p); }
};
struct BioFree
{
    void operator()(BIO* p) const { BIO_free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertPtr = std::unique_ptr<X509, CertFree>;
using BioPtr = std::unique_ptr<BIO, BioFree>;

void require(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(std::string("test certificate: ") + what);
}

KeyPtr make_key()
{
    KeyPtr key(EVP_EC_gen("P-256"));
    require(key != nullptr, "key generation failed");
    return key;
}

void set_name(X509_NAME* name, const char* commonName)
{
    require(X509_NAME_add_entry_by_txt(
                name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Robo Test"), -1, -1, 0)
            == 1,
        "name");
    require(X509_NAME_add_entry_by_txt(
                name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0)
            == 1,
        "name");
}

// Needs the subject's public key to be set already, because the "hash" value is computed from it,
// and "keyid:always" reads the subject key identifier of the issuer.
void add_extension(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    require(ext != nullptr, "extension");
    const int added = X509_add_ext(cert, ext, -1);
    // X509_add_ext stores its own copy, so this one is freed whether or not the add worked, and
    // before require can throw past it.
    X509_EXTENSION_free(ext);
    require(added == 1, "extension");
}

// Random 64-bit serial, so two runs never hand out the same issuer/serial pair.
void set_serial(X509* cert)
{
    unsigned char bytes[8];
    require(RAND_bytes(bytes, sizeof bytes) == 1, "serial");
    // Keeps the number below 2^63, so it encodes in eight bytes without a leading zero: a first
    // byte of 0xff becomes 0x7f.
    bytes[0] &= 0x7f;
    BIGNUM* bn = BN_bin2bn(bytes, sizeof bytes, nullptr);
    require(bn != nullptr, "serial");
    // Writes into the serial number the certificate already owns, so the returned pointer is only
    // checked and never freed.
    ASN1_INTEGER* serial = BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert));
    BN_free(bn);
    require(serial != nullptr, "serial");
}

// "localhost,127.0.0.1" -> "DNS:localhost,IP:127.0.0.1". A name that already
// carries its kind stays as given, so a test can ask for an address written as
// a DNS name, which a client must not accept for that address.
std::string alt_names(const std::vector<std::string>& names)
{
    std::string out;
    for (const auto& name : names) {
        if (!out.empty())
            out += ',';
        if (name.rfind("DNS:", 0) == 0 || name.rfind("IP:", 0) == 0) {
            out += name;
            continue;
        }
        // The error code replaces an exception and serves as the test: "::1" parses and becomes
        // "IP:::1", while "localhost" fails and becomes "DNS:localhost".
        boost::system::error_code notAnAddress;
        boost::asio::ip::make_address(name, notAnAddress);
        out += notAnAddress ? "DNS:" : "IP:";
        out += name;
    }
    return out;
}

// A null issuer means self-signed: the certificate then names itself as issuer and is signed with
// its own key. The alternative names are used only when isCa is false.
CertPtr make_cert(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, bool isCa,
    const std::string& altNames = {})
{
    CertPtr cert(X509_new());
    require(cert != nullptr, "allocation");
    // The field counts from zero, so 2 stands for X.509 v3, the version that allows extensions.
    require(X509_set_version(cert.get(), 2) == 1, "version");
    set_serial(cert.get());
    // Valid from an hour ago, so a client clock slightly behind still accepts it.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600);
    require(X509_set_pubkey(cert.get(), key) == 1, "public key");
    set_name(X509_get_subject_name(cert.get()), commonName);
    X509* signer = issuer != nullptr ? issuer : cert.get();
    require(X509_set_issuer_name(cert.get(), X509_get_subject_name(signer)) == 1, "issuer");

    add_extension(cert.get(), signer, NID_subject_key_identifier, "hash");
    if (isCa) {
        // With pathlen:0 the CA may sign server certificates but no further CA below it.
        add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
        add_extension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        add_extension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
        add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        add_extension(cert.get(), signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        add_extension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        add_extension(cert.get(), signer, NID_subject_alt_name, altNames.c_str());
    }
    // Signing comes last because the signature covers every field and extension set above.
    // X509_sign returns the signature's length, hence the test for more than zero.
    require(X509_sign(cert.get(), issuerKey != nullptr ? issuerKey : key, EVP_sha256()) > 0, "signature");
    return cert;
}

std::string to_pem(X509* cert)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    require(bio != nullptr && PEM_write_bio_X509(bio.get(), cert) == 1, "PEM");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    // The BIO still owns the buffer, so the text is copied out before the BIO is freed on return.
    return std::string(data, static_cast<std::size_t>(size));
}

} // namespace

// Defined here so that the header needs no OpenSSL types.
struct TestAuthority::Keys
{
    KeyPtr caKey;
    CertPtr caCert;
    KeyPtr serverKey;
    CertPtr serverCert;
};

// An empty list is passed on as an empty common name, so front() is not called on it and the other
// constructor throws.
TestAuthority::TestAuthority(const std::vector<std::string>& serverNames)
    : TestAuthority(serverNames.empty() ? std::string() : serverNames.front(), serverNames)
{
}

TestAuthority::TestAuthority(const std::string& commonName, const std::vector<std::string>& serverNames)
    : m_keys(std::make_unique<Keys>())
{
    require(!serverNames.empty() && !commonName.empty(), "no server name");
    m_keys->caKey = make_key();
    m_keys->caCert = make_cert(m_keys->caKey.get(), "Robo Sim Test CA", nullptr, nullptr, true);
    m_keys->serverKey = make_key();
    m_keys->serverCert = make_cert(m_keys->serverKey.get(), commonName.c_str(), m_keys->caCert.get(),
        m_keys->caKey.get(), false, alt_names(serverNames));
    m_caPem = to_pem(m_keys->caCert.get());
}

// Defaulted here, where Keys is complete, as unique_ptr needs for deleting it.
TestAuthority::~TestAuthority() = default;

const std::string& TestAuthority::ca_pem() const
{
    return m_caPem;
}

// The context takes its own references to the certificate and key, so it may outlive this object.
void TestAuthority::install(ssl_ctx_st* context) const
{
    require(SSL_CTX_use_certificate(context, m_keys->serverCert.get()) == 1, "server certificate");
    require(SSL_CTX_use_PrivateKey(context, m_keys->serverKey.get()) == 1, "server key");
    require(SSL_CTX_check_private_key(context) == 1, "key mismatch");
}

} // namespace robo::sim
