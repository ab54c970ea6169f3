#pragma once
// Certificates made fresh for each test run with the OpenSSL 3 API, so no
// key or certificate is ever committed: a test root that stands in for the
// system's trust anchors, a server leaf it signs for IP 127.0.0.1 and
// "localhost", and one leaf (with its key) for every other CertificateKind:
// a second test-root leaf, an unknown CA's leaf, the "ca1" CA with two
// leaves, two self-signed leaves, a leaf for "files.invalid" only and a leaf
// whose signature was altered after signing; besides those an intermediate
// CA under the test root with one leaf of its own, and a leaf of the test
// root that expired a day ago. Leaves with a chosen subject are made on
// request. Keys are P-256; certificates are valid from an hour
// ago for two days. The root's PEM is written into the given scratch folder
// so that a client can take it as its anchor file.

#include "TestSupport/Loopback/LoopbackServer.h"

#include <boost/filesystem/path.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace VelmorTest {

class TestCertificates {
public:
    struct Leaf {
        std::string certPem;
        std::string keyPem;
    };

    // Makes every certificate and writes "test-root.pem" into the folder.
    explicit TestCertificates(const boost::filesystem::path& scratchFolder);
    ~TestCertificates();

    // The anchor file (PEM of the test root).
    const boost::filesystem::path& rootPemFile() const { return rootPemFile_; }
    const std::string& rootCertPem() const { return rootCertPem_; }

    // The leaf signed by the test root, and its key.
    const std::string& leafCertPem() const { return leaf(CertificateKind::TestRoot).certPem; }
    const std::string& leafKeyPem() const { return leaf(CertificateKind::TestRoot).keyPem; }

    // A leaf for the same names signed by a CA no client trusts.
    const std::string& unknownLeafCertPem() const { return leaf(CertificateKind::UnknownCa).certPem; }
    const std::string& unknownLeafKeyPem() const { return leaf(CertificateKind::UnknownCa).keyPem; }

    // Every kind but ChosenSubject.
    const Leaf& leaf(CertificateKind kind) const;
    // A new leaf signed by the test root for 127.0.0.1 and "localhost".
    Leaf makeLeafWithSubject(const std::vector<SubjectEntry>& subject) const;
    // The "ca1" CA certificate, DER-encoded.
    const std::string& ca1CertDer() const { return ca1CertDer_; }
    const std::string& rootCertDer() const { return rootCertDer_; }

    // The intermediate CA (signed by the test root), DER-encoded, and the
    // leaf it signs.
    const std::string& intermediateCertDer() const { return intermediateCertDer_; }
    const Leaf& intermediateLeaf() const { return intermediateLeaf_; }
    // A leaf of the test root whose validity ended a day ago.
    const Leaf& expiredLeaf() const { return expiredLeaf_; }

    // The DER form of a certificate's PEM.
    static std::string pemToDer(const std::string& pem);

    struct Keys;

private:
    boost::filesystem::path rootPemFile_;
    std::string rootCertPem_;
    std::string ca1CertDer_;
    std::string rootCertDer_;
    std::string intermediateCertDer_;
    Leaf intermediateLeaf_;
    Leaf expiredLeaf_;
    std::map<CertificateKind, Leaf> leaves_;
    std::unique_ptr<Keys> keys_; // the test root's certificate and key
};

} // namespace VelmorTest
