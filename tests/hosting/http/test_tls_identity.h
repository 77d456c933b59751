/*
 * Makes an RSA key and a certificate signed with that same key through OpenSSL, writes both as PEM
 * into memory and reads the PEM back as Qt's key and certificate types. The accessors at the end
 * each build their identity on first use and hand out a reference to it from then on.
 */
#pragma once

// A key pair and self-signed certificate made for a test, so that TLS tests need no files
// and no other part of the application.

#include <memory>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <QByteArray>
#include <QCryptographicHash>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <stdexcept>

namespace wendaro::testing {

struct TestTlsIdentity {
    QByteArray privateKeyPem;
    QByteArray certificatePem;
    QSslKey privateKey;
    QSslCertificate certificate;
    QString fingerprint; // lower-case hex SHA-1 of the certificate's DER
};

// OpenSSL returns a pointer into the BIO's own memory. The byte array copies it, so the text
// outlives the BIO.
inline QByteArray bioText(BIO* bio)
{
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return QByteArray(data, size);
}

inline TestTlsIdentity makeTestTlsIdentity(const char* commonName)
{
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_RSA_gen(2048), EVP_PKEY_free);
    std::unique_ptr<X509, decltype(&X509_free)> certificate(X509_new(), X509_free);
    if (!key || !certificate) {
        throw std::runtime_error("OpenSSL could not make a test identity");
    }
    // X.509 counts versions from zero, so 2 means version 3.
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1);
    // The validity starts an hour ago, so the certificate is already valid at its first use, and
    // it ends 30 days from now.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 30L * 24 * 3600);
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(
        name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    // Issuer and subject are the same name, which makes the certificate self-signed.
    X509_set_issuer_name(certificate.get(), name);
    X509_set_pubkey(certificate.get(), key.get());
    // The signature covers the fields set above, so signing has to come after them.
    X509_sign(certificate.get(), key.get(), EVP_sha256());

    std::unique_ptr<BIO, decltype(&BIO_free)> keyBio(BIO_new(BIO_s_mem()), BIO_free);
    // The traditional form names RSA in its PEM header, in line with the RSA algorithm given to
    // QSslKey below. Without a cipher the key is written unencrypted.
    PEM_write_bio_PrivateKey_traditional(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    std::unique_ptr<BIO, decltype(&BIO_free)> certificateBio(BIO_new(BIO_s_mem()), BIO_free);
    PEM_write_bio_X509(certificateBio.get(), certificate.get());

    TestTlsIdentity identity;
    identity.privateKeyPem = bioText(keyBio.get());
    identity.certificatePem = bioText(certificateBio.get());
    identity.privateKey = QSslKey(identity.privateKeyPem, QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey);
    identity.certificate = QSslCertificate(identity.certificatePem, QSsl::Pem);
    identity.fingerprint = QString::fromLatin1(identity.certificate.digest(QCryptographicHash::Sha1).toHex());
    return identity;
}

// One identity per role for the whole test process (key generation takes a moment).
inline const TestTlsIdentity& serverIdentity()
{
    // Built once, even with several threads calling, and kept until the process ends, so a pointer
    // to it stays valid for a whole test.
    static const TestTlsIdentity identity = makeTestTlsIdentity("test-server");
    return identity;
}

inline const TestTlsIdentity& clientIdentity()
{
    static const TestTlsIdentity identity = makeTestTlsIdentity("test-client");
    return identity;
}

// A second peer with a certificate of its own.
inline const TestTlsIdentity& otherClientIdentity()
{
    static const TestTlsIdentity identity = makeTestTlsIdentity("other-client");
    return identity;
}

} // namespace wendaro::testing
