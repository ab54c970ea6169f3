#pragma once
// Certificates made fresh for each test run with the OpenSSL 3 API, so no
// key or certificate is ever committed: a test root that stands in for the
// system's trust anchors, a server leaf it signs for IP 127.0.0.1 and
// "localhost", and an unknown CA with a leaf of its own for the
// wrong-certificate mode. Keys are P-256; certificates are valid from an hour
// ago for two days. The root's PEM is written into the given scratch folder
// so that a client can take it as its anchor file.

#include <boost/filesystem/path.hpp>

#include <string>

namespace VelmorTest {

class TestCertificates {
public:
    // Makes every certificate and writes "test-root.pem" into the folder.
    explicit TestCertificates(const boost::filesystem::path& scratchFolder);

    // The anchor file (PEM of the test root).
    const boost::filesystem::path& rootPemFile() const { return rootPemFile_; }
    const std::string& rootCertPem() const { return rootCertPem_; }

    // The leaf signed by the test root, and its key.
    const std::string& leafCertPem() const { return leafCertPem_; }
    const std::string& leafKeyPem() const { return leafKeyPem_; }

    // A leaf for the same names signed by a CA no client trusts.
    const std::string& unknownLeafCertPem() const { return unknownLeafCertPem_; }
    const std::string& unknownLeafKeyPem() const { return unknownLeafKeyPem_; }

private:
    boost::filesystem::path rootPemFile_;
    std::string rootCertPem_;
    std::string leafCertPem_;
    std::string leafKeyPem_;
    std::string unknownLeafCertPem_;
    std::string unknownLeafKeyPem_;
};

} // namespace VelmorTest
