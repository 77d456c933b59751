/*
 * Makes a self-signed RSA identity with OpenSSL and returns it as Base64 bodies with a
 * fingerprint. The key pair comes first and signs a request; the request then supplies the subject
 * and public key of the certificate, which the same key signs. Key and certificate are written as
 * PEM into memory and reduced to their bodies. A failed step throws through require(), and the
 * owning pointers free what was made before it.
 */
#include "core/identity/security_context_generator.h"

#include "core/identity/certificate_fingerprint.h"
#include "core/identity/pem_text.h"

#include <cstring>
#include <memory>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

namespace wendaro {
namespace {

// The free function is a template argument, so the deleter holds no state and the objects are
// released on a throw as well.
template <class T, void (*Free)(T*)> struct OpenSslDeleter {
    void operator()(T* value) const { Free(value); }
};
template <class T, void (*Free)(T*)> using OpenSslPtr = std::unique_ptr<T, OpenSslDeleter<T, Free>>;

using KeyPtr = OpenSslPtr<EVP_PKEY, EVP_PKEY_free>;
using RequestPtr = OpenSslPtr<X509_REQ, X509_REQ_free>;
using CertificatePtr = OpenSslPtr<X509, X509_free>;
using NamePtr = OpenSslPtr<X509_NAME, X509_NAME_free>;
using BioPtr = OpenSslPtr<BIO, BIO_free_all>;

constexpr int kKeyBits = 2048;
constexpr long kSerialNumber = 1;

[[noreturn]] void fail(const char* step)
{
    char detail[256] = {};
    // ERR_get_error takes the oldest queued error, the one nearest the cause. The rest are cleared
    // so that they cannot be reported for a later failure.
    ERR_error_string_n(ERR_get_error(), detail, sizeof detail);
    ERR_clear_error();
    throw IdentityGenerationError(std::string("Could not ") + step + ": " + detail);
}

// The step completes the sentence "Could not ...", so it has to be worded as a verb phrase.
void require(bool done, const char* step)
{
    if (!done) {
        fail(step);
    }
}

KeyPtr generateKey()
{
    // EVP_RSA_gen uses exponent 65537 and the library's DRBG, which seeds itself from the
    // operating system's secure random source.
    KeyPtr key(EVP_RSA_gen(kKeyBits));
    require(key != nullptr, "generate the RSA key pair");
    return key;
}

NamePtr subjectName()
{
    NamePtr name(X509_NAME_new());
    require(name != nullptr, "create the subject name");
    // Typed entries (not MBSTRING_*) skip the attribute size table, which would refuse an
    // empty country.
    struct Entry {
        const char* field;
        int type;
        const char* value;
    };
    const Entry entries[] = {
        { "CN", V_ASN1_UTF8STRING, kCertificateCommonName },
        { "O", V_ASN1_UTF8STRING, "" },
        { "OU", V_ASN1_UTF8STRING, "" },
        { "L", V_ASN1_UTF8STRING, "" },
        { "ST", V_ASN1_UTF8STRING, "" },
        { "C", V_ASN1_PRINTABLESTRING, "" },
    };
    for (const Entry& entry : entries) {
        // Position -1 with set 0 appends each entry as a name component of its own, so the table's
        // order is the order in the certificate.
        require(X509_NAME_add_entry_by_txt(name.get(), entry.field, entry.type,
                    reinterpret_cast<const unsigned char*>(entry.value), int(strlen(entry.value)), -1, 0)
                == 1,
            "fill the subject name");
    }
    return name;
}

RequestPtr makeRequest(EVP_PKEY* key)
{
    RequestPtr request(X509_REQ_new());
    require(request != nullptr, "create the certification request");
    // The value 0 stands for version 1 of the request format.
    require(X509_REQ_set_version(request.get(), 0) == 1, "set the request version");
    NamePtr name = subjectName();
    require(X509_REQ_set_subject_name(request.get(), name.get()) == 1, "set the request subject");
    require(X509_REQ_set_pubkey(request.get(), key) == 1, "set the request key");
    // Signing comes last because the signature covers the version, subject and key. It returns the
    // signature's size, hence the test for more than 0 and not for 1.
    require(X509_REQ_sign(request.get(), key, EVP_sha256()) > 0, "sign the certification request");
    return request;
}

CertificatePtr makeCertificate(X509_REQ* request, EVP_PKEY* key)
{
    CertificatePtr certificate(X509_new());
    require(certificate != nullptr, "create the certificate");
    require(X509_set_version(certificate.get(), X509_VERSION_3) == 1, "set the certificate version");
    require(ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), kSerialNumber) == 1,
        "set the serial number");
    // Borrowed from the request, so it must not be freed here; both setters copy it. The same name
    // as subject and issuer marks the certificate as self-issued.
    X509_NAME* subject = X509_REQ_get_subject_name(request);
    require(X509_set_subject_name(certificate.get(), subject) == 1, "set the certificate subject");
    require(X509_set_issuer_name(certificate.get(), subject) == 1, "set the certificate issuer");
    require(X509_gmtime_adj(X509_getm_notBefore(certificate.get()), 0) != nullptr, "set the validity start");
    // Days and seconds are separate arguments and the null time means now: 15330 days are 42 years
    // of 365 days.
    require(X509_time_adj_ex(X509_getm_notAfter(certificate.get()), kCertificateValidityDays, 0, nullptr)
            != nullptr,
        "set the validity end");
    EVP_PKEY* requestKey = X509_REQ_get0_pubkey(request);
    require(requestKey != nullptr && X509_set_pubkey(certificate.get(), requestKey) == 1,
        "set the certificate key");
    // As with the request, nothing may be changed after this, or the signature no longer fits.
    require(X509_sign(certificate.get(), key, EVP_sha256()) > 0, "sign the certificate");
    return certificate;
}

template <class Write> QString pemOf(Write write, const char* step)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    require(bio != nullptr && write(bio.get()) == 1, step);
    char* data = nullptr;
    // data points into the BIO's own buffer, which has no terminating zero, so the text is copied
    // by size before bio is freed on return.
    const long size = BIO_get_mem_data(bio.get(), &data);
    return QString::fromLatin1(data, qsizetype(size));
}

} // namespace

StoredSecurityContext generateSecurityContext()
{
    // fail() reports the oldest error, so errors left on this thread by earlier work must go
    // first.
    ERR_clear_error();
    const KeyPtr key = generateKey();
    const RequestPtr request = makeRequest(key.get());
    const CertificatePtr certificate = makeCertificate(request.get(), key.get());

    const QString certificateText = pemOf(
        [&](BIO* bio) { return PEM_write_bio_X509(bio, certificate.get()); }, "encode the certificate");
    // The traditional form of an RSA key is PKCS#1 (BEGIN RSA PRIVATE KEY), not PKCS#8.
    const QString keyText = pemOf(
        [&](BIO* bio) {
            // No cipher and no passphrase: an encrypted traditional PEM has header lines, which
            // pemBody() would take for part of the body.
            return PEM_write_bio_PrivateKey_traditional(
                bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
        },
        "encode the private key");
    // All three members are QString, so a swapped order would still compile.
    return StoredSecurityContext {
        pemBody(keyText),
        pemBody(certificateText),
        certificateFingerprint(certificateText).toString(),
    };
}

} // namespace wendaro
