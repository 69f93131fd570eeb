/*
 * Builds a throw-away certificate authority and a server certificate signed by it, and returns
 * them as PEM text with the server's key. Each certificate is filled in, given its extensions and
 * signed last, because the signature covers everything before it. The authority has to be finished
 * first, since the server certificate takes its issuer name and key identifier from it. OpenSSL
 * objects are held by unique_ptr, so a failed step, which throws through require, still frees
 * them.
 */
#include "TestCertificates.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

namespace robo::brokerapi::test {

namespace {

struct KeyFree { void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); } };
struct CertFree { void operator()(X509* p) const { X509_free(p); } };
struct BioFree { void operator()(BIO* p) const { BIO_free(p); } };
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertPtr = std::unique_ptr<X509, CertFree>;
using BioPtr = std::unique_ptr<BIO, BioFree>;

void require(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(std::string("test certificate: ") + what);
}

// For the self-signed authority, cert and issuer are the same object. Values that depend on a key,
// such as "hash", read it from these certificates, so the public key must be set before.
void add_extension(X509* cert, X509* issuer, int nid, const std::string& value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    require(ext != nullptr, "extension");
    const int added = X509_add_ext(cert, ext, -1);
    // X509_add_ext stores a copy, so this one is freed here, ahead of the check that may throw.
    X509_EXTENSION_free(ext);
    require(added == 1, "extension");
}

// A null issuer makes the certificate name itself as issuer. The result is still unsigned.
CertPtr make_cert(EVP_PKEY* key, const char* commonName, long serial, X509* issuer)
{
    CertPtr cert(X509_new());
    // The encoded version 2 means X.509 v3, the version that allows extensions.
    require(cert != nullptr && X509_set_version(cert.get(), 2) == 1, "version");
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Valid from an hour ago until a day from now, which leaves room for small clock differences.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24L * 3600);
    require(X509_set_pubkey(cert.get(), key) == 1, "public key");
    X509_NAME* name = X509_get_subject_name(cert.get());
    require(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName),
                                       -1, -1, 0) == 1,
            "name");
    require(X509_set_issuer_name(cert.get(), X509_get_subject_name(issuer ? issuer : cert.get())) == 1, "issuer");
    return cert;
}

void sign(X509* cert, EVP_PKEY* key)
{
    // X509_sign returns the signature's size, or 0 on failure, so success is not 1 here.
    require(X509_sign(cert, key, EVP_sha256()) > 0, "signature");
}

template <typename Write>
std::string pem(Write write)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    require(bio != nullptr && write(bio.get()) == 1, "PEM");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    // The bytes belong to the BIO and go away with it, so they are copied out first.
    return std::string(data, static_cast<std::size_t>(size));
}

} // namespace

TestCertificates TestCertificates::make(const std::string& subject_alt_names)
{
    KeyPtr caKey(EVP_EC_gen("P-256"));
    KeyPtr serverKey(EVP_EC_gen("P-256"));
    require(caKey && serverKey, "key generation");

    CertPtr ca = make_cert(caKey.get(), "Client Test CA", 1, nullptr);
    add_extension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
    add_extension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    // The server's "keyid:always" below copies this identifier and fails if the authority has
    // none.
    add_extension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
    sign(ca.get(), caKey.get());

    CertPtr server = make_cert(serverKey.get(), "client test server", 2, ca.get());
    add_extension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
    add_extension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth");
    add_extension(server.get(), ca.get(), NID_subject_alt_name, subject_alt_names);
    add_extension(server.get(), ca.get(), NID_authority_key_identifier, "keyid:always");
    sign(server.get(), caKey.get());

    TestCertificates made;
    made.ca_pem = pem([&](BIO* bio) { return PEM_write_bio_X509(bio, ca.get()); });
    made.server_cert_pem = pem([&](BIO* bio) { return PEM_write_bio_X509(bio, server.get()); });
    // No cipher or passphrase is given, so the key is written unencrypted.
    made.server_key_pem = pem([&](BIO* bio) {
        return PEM_write_bio_PrivateKey(bio, serverKey.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });
    return made;
}

} // namespace robo::brokerapi::test
