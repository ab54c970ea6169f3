/*
 * Builds keys and X.509 certificates in memory and hands them out as PEM or DER text. The
 * TestCertificates constructor does nearly all the work: it makes the root first, because other
 * certificates are signed with it, then turns each leaf into text and lets the OpenSSL objects go.
 * Only the root's key and certificate live on, in keys_, so that makeLeafWithSubject can still
 * sign later. The helpers report failure by throwing from check, so a failed step ends
 * construction with an exception.
 */
#include "TestSupport/Loopback/TestCertificates.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fstream>
#include <memory>
#include <stdexcept>

namespace VelmorTest {
namespace {

// These deleters let unique_ptr release OpenSSL objects even when check throws halfway through a
// function.
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
    void operator()(X509* cert) const { X509_free(cert); }
};
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertPtr = std::unique_ptr<X509, CertFree>;

void check(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(std::string("Test certificate: ") + what);
}

KeyPtr makeKey()
{
    KeyPtr key(EVP_EC_gen("P-256"));
    check(key != nullptr, "key generation");
    return key;
}

// The context must know both certificates, since some values are computed from them: "hash"
// digests the subject's public key, and "keyid:always" copies the issuer's subject key identifier.
// The public key therefore has to be set before this is called.
void addExtension(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    check(ext != nullptr, "extension");
    // X509_add_ext appends a copy (-1 means at the end), so the extension made here is still ours
    // to free.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// A certificate for the subject's key, signed by the issuer's key; a null
// issuer makes it self-signed. Leaves name the given alternative names.
CertPtr makeCert(EVP_PKEY* key, const std::vector<SubjectEntry>& subject, bool isCa, X509* issuer,
                 EVP_PKEY* issuerKey, const char* altNames = "IP:127.0.0.1,DNS:localhost",
                 long notBeforeOffset = -3600, long notAfterOffset = 2 * 24 * 3600)
{
    CertPtr cert(X509_new());
    check(cert != nullptr, "allocation");
    // The version field counts from zero, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    check(RAND_bytes(serial, sizeof serial) == 1, "serial");
    // Clearing the top bit keeps the serial within 16 octets of DER: a first byte of 0x9c becomes
    // 0x1c, while 0x9c itself would need a leading zero octet to stay positive.
    serial[0] &= 0x7f;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    // Both offsets are seconds from now. By default validity starts 3600 seconds in the past, so
    // the certificate is usable at once, and ends 172800 seconds ahead.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), notBeforeOffset);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), notAfterOffset);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    for (const SubjectEntry& entry : subject) {
        // The last argument chooses the grouping: 0 starts a new RDN, -1 joins the entry to the
        // previous one. O=A followed by CN=B with sameRdnAsPrevious set gives the single RDN
        // O=A+CN=B. The value's length is given as -1, so it is read up to its first null byte.
        check(X509_NAME_add_entry_by_txt(name, entry.type.c_str(), MBSTRING_UTF8,
                                         reinterpret_cast<const unsigned char*>(entry.value.c_str()), -1, -1,
                                         entry.sameRdnAsPrevious ? -1 : 0)
                  == 1,
              "subject entry");
    }
    // A self-signed certificate is its own signer, so its subject must be complete before it is
    // copied as the issuer name.
    X509* signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    if (isCa) {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        // A self-signed leaf carries no key usage: one without certificate
        // signing would keep OpenSSL from seeing it as self-signed.
        if (issuer) {
            // This fails unless the issuer has a subject key identifier; makeCert gives one to
            // each certificate it makes.
            addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
            addExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
        }
        addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        addExtension(cert.get(), signer, NID_subject_alt_name, altNames);
    }
    // Signing comes last because the signature covers all the fields and extensions set above.
    // X509_sign returns the signature's size, hence the test for more than zero. An issuer and its
    // key must be passed together, or the signature would not match the named issuer.
    check(X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) > 0, "signing");
    return cert;
}

std::vector<SubjectEntry> testSubject(const std::string& commonName)
{
    return {{"O", "VelmorDocs Tests"}, {"CN", commonName}};
}

std::string certDer(X509* cert)
{
    unsigned char* data = nullptr;
    const int size = i2d_X509(cert, &data);
    check(size > 0, "certificate DER");
    std::string der(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size));
    OPENSSL_free(data);
    return der;
}

// The certificate with the last byte of its signature changed: it still
// parses, but its signature no longer verifies.
CertPtr withCorruptedSignature(X509* cert)
{
    std::string der = certDer(cert);
    // The signature is the last element of a certificate's DER, so flipping the lowest bit of the
    // final byte (0x4a becomes 0x4b) leaves the names, public key and all lengths as they were.
    der.back() = static_cast<char>(der.back() ^ 0x01);
    const unsigned char* data = reinterpret_cast<const unsigned char*>(der.data());
    CertPtr corrupted(d2i_X509(nullptr, &data, static_cast<long>(der.size())));
    check(corrupted != nullptr, "corrupted certificate");
    return corrupted;
}

// The BIO keeps ownership of its buffer, so the text is copied out before the caller frees the
// BIO.
std::string readBio(BIO* bio)
{
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(size));
}

std::string certPem(X509* cert)
{
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    check(PEM_write_bio_X509(bio.get(), cert) == 1, "certificate PEM");
    return readBio(bio.get());
}

// With no cipher and no passphrase the key is written unencrypted.
std::string keyPem(EVP_PKEY* key)
{
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1, "key PEM");
    return readBio(bio.get());
}

} // namespace

// Both pointers may be null, which the free functions accept, so a constructor that throws after
// storing only the key still releases it.
struct TestCertificates::Keys {
    EVP_PKEY* rootKey = nullptr;
    X509* root = nullptr;
    ~Keys()
    {
        X509_free(root);
        EVP_PKEY_free(rootKey);
    }
};

TestCertificates::TestCertificates(const boost::filesystem::path& scratchFolder)
    : rootPemFile_(scratchFolder / "test-root.pem")
    , keys_(std::make_unique<Keys>())
{
    keys_->rootKey = makeKey().release();
    keys_->root = makeCert(keys_->rootKey, testSubject("VelmorDocs Test Root"), true, nullptr, nullptr).release();
    X509* root = keys_->root;
    EVP_PKEY* rootKey = keys_->rootKey;

    // Only PEM copies are stored, so the certificate and key may be freed as soon as this returns.
    const auto keep = [this](CertificateKind kind, X509* cert, EVP_PKEY* key) {
        leaves_[kind] = Leaf{certPem(cert), keyPem(key)};
    };
    // Each call makes a new key, so two kinds with the same name and issuer still differ in key
    // and serial.
    const auto signedLeaf = [&](CertificateKind kind, const std::string& commonName, X509* issuer,
                                EVP_PKEY* issuerKey, const char* altNames) {
        const KeyPtr key = makeKey();
        const CertPtr cert = makeCert(key.get(), testSubject(commonName), false, issuer, issuerKey, altNames);
        keep(kind, cert.get(), key.get());
    };
    const char* const loopbackNames = "IP:127.0.0.1,DNS:localhost";
    signedLeaf(CertificateKind::TestRoot, "localhost", root, rootKey, loopbackNames);
    signedLeaf(CertificateKind::TestRootOther, "localhost", root, rootKey, loopbackNames);
    signedLeaf(CertificateKind::FilesInvalid, "files.invalid", root, rootKey, "DNS:files.invalid");
    signedLeaf(CertificateKind::SelfSigned, "127.0.0.1", nullptr, nullptr, loopbackNames);
    signedLeaf(CertificateKind::SelfSignedOther, "127.0.0.1", nullptr, nullptr, loopbackNames);

    const KeyPtr unknownKey = makeKey();
    const CertPtr unknown = makeCert(unknownKey.get(), testSubject("VelmorDocs Unknown CA"), true, nullptr, nullptr);
    signedLeaf(CertificateKind::UnknownCa, "localhost", unknown.get(), unknownKey.get(), loopbackNames);

    const KeyPtr ca1Key = makeKey();
    const CertPtr ca1 = makeCert(ca1Key.get(), testSubject("VelmorDocs Test CA1"), true, nullptr, nullptr);
    signedLeaf(CertificateKind::Ca1, "localhost", ca1.get(), ca1Key.get(), loopbackNames);
    signedLeaf(CertificateKind::Ca1Other, "localhost", ca1.get(), ca1Key.get(), loopbackNames);
    ca1CertDer_ = certDer(ca1.get());

    const KeyPtr corruptedKey = makeKey();
    const CertPtr intact = makeCert(corruptedKey.get(), testSubject("localhost"), false, root, rootKey);
    // The altered certificate still carries corruptedKey's public half, so the stored pair
    // matches. The temporary lives until keep has copied its PEM.
    keep(CertificateKind::CorruptedSignature, withCorruptedSignature(intact.get()).get(), corruptedKey.get());

    const KeyPtr intermediateKey = makeKey();
    const CertPtr intermediate
        = makeCert(intermediateKey.get(), testSubject("VelmorDocs Test Intermediate"), true, root, rootKey);
    intermediateCertDer_ = certDer(intermediate.get());
    const KeyPtr underIntermediateKey = makeKey();
    const CertPtr underIntermediate = makeCert(underIntermediateKey.get(), testSubject("localhost"), false,
                                               intermediate.get(), intermediateKey.get());
    // The PEM holds the leaf alone; the intermediate has to be supplied separately from its DER.
    intermediateLeaf_ = Leaf{certPem(underIntermediate.get()), keyPem(underIntermediateKey.get())};

    const KeyPtr expiredKey = makeKey();
    const CertPtr expired = makeCert(expiredKey.get(), testSubject("localhost"), false, root, rootKey, loopbackNames,
                                     -3 * 24 * 3600, -24 * 3600);
    expiredLeaf_ = Leaf{certPem(expired.get()), keyPem(expiredKey.get())};

    rootCertPem_ = certPem(root);
    rootCertDer_ = certDer(root);
    std::ofstream out(rootPemFile_.string(), std::ios::binary | std::ios::trunc);
    out << rootCertPem_;
    // Flushing here brings out a failed open or write, for instance when the scratch folder does
    // not exist, before a client tries to read the file.
    check(static_cast<bool>(out.flush()), "writing the anchor file");
}

TestCertificates::~TestCertificates() = default;

const TestCertificates::Leaf& TestCertificates::leaf(CertificateKind kind) const
{
    // Using find rather than operator[] makes a kind without a stored leaf throw instead of
    // yielding empty PEM text.
    const auto found = leaves_.find(kind);
    check(found != leaves_.end(), "no such certificate kind");
    return found->second;
}

std::string TestCertificates::pemToDer(const std::string& pem)
{
    // The BIO reads the string in place, so pem must outlive it. Only the first certificate in the
    // text is converted.
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    const CertPtr cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    check(cert != nullptr, "reading a certificate PEM");
    return certDer(cert.get());
}

// The result is returned without being stored, and each call has a fresh key, even for an equal
// subject.
TestCertificates::Leaf TestCertificates::makeLeafWithSubject(const std::vector<SubjectEntry>& subject) const
{
    const KeyPtr key = makeKey();
    const CertPtr cert = makeCert(key.get(), subject, false, keys_->root, keys_->rootKey);
    return Leaf{certPem(cert.get()), keyPem(key.get())};
}

} // namespace VelmorTest
