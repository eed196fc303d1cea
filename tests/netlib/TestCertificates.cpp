/*
 * Makes X.509 certificates with OpenSSL: a self-signed P-256 authority, and server certificates
 * signed with its key. The constructor and issue() follow the same path: generate a key, fill in
 * an unsigned certificate, set its issuer, add extensions, sign, and encode as PEM. The
 * authority's key and certificate stay in memory for later issue() calls, and only the certificate
 * is written to disk.
 */
#include "TestCertificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fstream>
#include <stdexcept>

namespace VelLox::Test {

namespace {

constexpr long kDay = 24 * 60 * 60;

void check(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(std::string("TestCertificateAuthority: ") + what);
}

// The issuer is the certificate itself for the authority, and the authority's certificate for a
// server. OpenSSL reaches both through the context when a value such as "hash" or "keyid:always"
// must be derived from them. X509_add_ext stores a copy, so the local extension is freed here.
void addExtension(X509* certificate, X509* issuer, int nid, const std::string& value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    check(extension != nullptr, "extension");
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

// The caller owns the result, which still lacks its issuer, extensions and signature.
X509* makeCertificate(EVP_PKEY* key, const std::string& commonName, long notBeforeDays, long notAfterDays)
{
    static long serial = 1;
    X509* certificate = X509_new();
    // X.509 numbers versions from zero, so 2 means v3, the version that allows extensions.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial++);
    // The offset is in seconds from now: -1 day becomes -86400.
    X509_gmtime_adj(X509_getm_notBefore(certificate), notBeforeDays * kDay);
    X509_gmtime_adj(X509_getm_notAfter(certificate), notAfterDays * kDay);
    X509_set_pubkey(certificate, key);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(certificate), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
    return certificate;
}

std::string toPem(X509* certificate)
{
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, certificate);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    // The data pointer belongs to the BIO, so the bytes are copied out before BIO_free.
    std::string pem(data, static_cast<std::size_t>(size));
    BIO_free(bio);
    return pem;
}

std::string toPem(EVP_PKEY* key)
{
    BIO* bio = BIO_new(BIO_s_mem());
    // The null cipher leaves the key unencrypted, so no passphrase is needed to load it.
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<std::size_t>(size));
    BIO_free(bio);
    return pem;
}

} // namespace

struct TestCertificateAuthority::Keys
{
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
    ~Keys()
    {
        X509_free(certificate);
        EVP_PKEY_free(key);
    }
};

TestCertificateAuthority::TestCertificateAuthority(const std::filesystem::path& folder,
                                                   const std::string& name)
    : m_keys(std::make_unique<Keys>()), m_file(folder / (name + ".pem"))
{
    m_keys->key = EVP_EC_gen("P-256");
    check(m_keys->key != nullptr, "key");
    X509* certificate = makeCertificate(m_keys->key, name, -1, 365);
    m_keys->certificate = certificate;
    X509_set_issuer_name(certificate, X509_get_subject_name(certificate));
    addExtension(certificate, certificate, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(certificate, certificate, NID_key_usage, "critical,keyCertSign,cRLSign");
    // The identifier is a hash of the public key set earlier; issue() needs it here, because
    // "keyid:always" copies it from the issuer.
    addExtension(certificate, certificate, NID_subject_key_identifier, "hash");
    // The signature covers the issuer and extensions, so signing comes after them.
    check(X509_sign(certificate, m_keys->key, EVP_sha256()) > 0, "sign");
    std::ofstream(m_file) << toPem(certificate);
}

// Defaulted here because unique_ptr needs the complete Keys type to delete it.
TestCertificateAuthority::~TestCertificateAuthority() = default;

TestCertificate TestCertificateAuthority::issue(const std::string& subjectAltNames, long notBeforeDays,
                                                long notAfterDays)
{
    EVP_PKEY* key = EVP_EC_gen("P-256");
    check(key != nullptr, "key");
    X509* certificate = makeCertificate(key, "test server", notBeforeDays, notAfterDays);
    X509_set_issuer_name(certificate, X509_get_subject_name(m_keys->certificate));
    addExtension(certificate, m_keys->certificate, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(certificate, m_keys->certificate, NID_ext_key_usage, "serverAuth");
    addExtension(certificate, m_keys->certificate, NID_subject_alt_name, subjectAltNames);
    addExtension(certificate, m_keys->certificate, NID_authority_key_identifier, "keyid:always");
    check(X509_sign(certificate, m_keys->key, EVP_sha256()) > 0, "sign");
    TestCertificate result{toPem(certificate), toPem(key)};
    X509_free(certificate);
    EVP_PKEY_free(key);
    return result;
}

} // namespace VelLox::Test
