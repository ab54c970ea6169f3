/*
 * Checks how CertificateServiceIOS decodes DER certificates and judges a leaf against a chain and
 * anchors, and how certificate records render names and versions. The fixture takes its root,
 * intermediate and leaves from TestCertificates. A leaf's PEM becomes a platform certificate set
 * on an otherwise empty record, and evaluateTrust receives that record with DER buffers for the
 * chain and the anchors. Evaluation reports failure as a level with a message, while the decoder
 * called directly throws.
 */
#include "Halvik/Security/CertificateError.h"
#include "Halvik/iOS/PlatformIOS/BytesIOS.h"
#include "Halvik/iOS/PlatformIOS/CertificateServiceIOS.h"
#include "Halvik/iOS/PlatformIOS/X509v3CertificateIOS.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/Loopback/TestCertificates.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace Halvik;

namespace {

BytesPtr der(const std::string& bytes)
{
    return std::make_shared<BytesIOS>(ByteArray(bytes.begin(), bytes.end()));
}

// Fills the record with placeholders: empty names, empty buffers and a validity of 0 to 0. The
// default type has a secCertificate, which stays unset here; passing X509v3Certificate gives the
// plain base record.
template <class Record = X509v3CertificateIOS>
std::shared_ptr<Record> record()
{
    const auto none = std::make_shared<BytesIOS>(ByteArray{});
    return std::make_shared<Record>(X509Version::v3, none, "ecdsa-with-SHA256", std::vector<RDN>{},
                                    std::vector<RDN>{}, X509Validity(0, 0), X509KeyDetails("EC", none, nullptr),
                                    none);
}

class CertificateTrustTest : public ::testing::Test {
protected:
    // A record carrying the certificate of the PEM.
    std::shared_ptr<X509v3CertificateIOS> carrying(const std::string& pem)
    {
        // Only secCertificate ties the record to the PEM; its other fields remain placeholders.
        // The decoder reads DER, hence the conversion first.
        auto made = record();
        made->secCertificate = service.makeSecCertificate(*der(VelmorTest::TestCertificates::pemToDer(pem)));
        return made;
    }

    // The order of these members matters: certificates is built from scratch.path(), and the two
    // DER buffers are read from certificates. Destruction runs in reverse, so the directory object
    // outlives what uses it.
    VelmorTest::TempDir scratch;
    VelmorTest::TestCertificates certificates{scratch.path()};
    CertificateServiceIOS service;
    BytesPtr root = der(certificates.rootCertDer());
    BytesPtr intermediate = der(certificates.intermediateCertDer());
    BytesPtr notACertificate = std::make_shared<BytesIOS>(std::string("not a certificate"));
};

} // namespace

TEST_F(CertificateTrustTest, EvaluationMapsEachOutcomeToItsLevelAndMessage)
{
    using VelmorTest::CertificateKind;
    struct Case {
        const char* name;
        std::string leafPem;
        std::vector<BytesPtr> chain;
        std::vector<BytesPtr> anchors;
        TrustLevel level;
        std::optional<std::string> message;
    };
    // Of these failures only the altered signature is fatal; the others leave the decision to the
    // user. A wrong intermediate gives the same message as a missing one: the leaf offered in its
    // place did not issue the certificate, so the issuer remains unknown.
    const Case cases[] = {
        {"under an intermediate", certificates.intermediateLeaf().certPem, {intermediate}, {root},
         TrustLevel::trusted, std::nullopt},
        {"root leaf under its anchor", certificates.leafCertPem(), {}, {root}, TrustLevel::trusted, std::nullopt},
        {"without anchors", certificates.intermediateLeaf().certPem, {intermediate}, {},
         TrustLevel::notTrustedAskUser, "unable to get local issuer certificate"},
        {"expired", certificates.expiredLeaf().certPem, {}, {root}, TrustLevel::notTrustedAskUser,
         "certificate has expired"},
        {"self-signed", certificates.leaf(CertificateKind::SelfSigned).certPem, {}, {root},
         TrustLevel::notTrustedAskUser, "self-signed certificate"},
        {"unknown CA", certificates.unknownLeafCertPem(), {}, {root}, TrustLevel::notTrustedAskUser,
         "unable to get local issuer certificate"},
        {"altered signature", certificates.leaf(CertificateKind::CorruptedSignature).certPem, {}, {root},
         TrustLevel::notTrustedFatal, "certificate signature failure"},
        {"a leaf as intermediate", certificates.intermediateLeaf().certPem,
         {der(VelmorTest::TestCertificates::pemToDer(certificates.leafCertPem()))}, {root},
         TrustLevel::notTrustedAskUser, "unable to get local issuer certificate"},
    };
    for (const Case& c : cases) {
        const auto result = service.evaluateTrust(*carrying(c.leafPem), c.chain, c.anchors);
        EXPECT_EQ(result.level, c.level) << c.name;
        EXPECT_EQ(result.message, c.message) << c.name;
        // isTrusted() must hold for the trusted level alone, so notTrustedAskUser counts as not
        // trusted until someone decides.
        EXPECT_EQ(result.isTrusted(), c.level == TrustLevel::trusted) << c.name;
    }
}

TEST_F(CertificateTrustTest, UnreadableAnchorsAreReportedBeforeTheChain)
{
    const auto leaf = carrying(certificates.intermediateLeaf().certPem);
    struct Case {
        std::vector<BytesPtr> chain;
        std::vector<BytesPtr> anchors;
        std::string message;
    };
    // The second case has both lists unreadable and expects the anchor message, which fixes the
    // order of decoding. The first and last show that one bad entry fails its list even beside a
    // good one, and that an empty buffer counts as unreadable.
    const Case cases[] = {
        {{intermediate}, {root, notACertificate}, "Could not parse anchor certificate"},
        {{notACertificate}, {notACertificate}, "Could not parse anchor certificate"},
        {{notACertificate}, {root}, "Could not parse chain certificate"},
        {{intermediate, std::make_shared<BytesIOS>(ByteArray{})}, {root}, "Could not parse chain certificate"},
    };
    for (const Case& c : cases) {
        // A new capture for each case keeps the count of one below from including lines logged by
        // earlier cases.
        VelmorTest::HalvikLogCapture log;
        const auto result = service.evaluateTrust(*leaf, c.chain, c.anchors);
        EXPECT_EQ(result.level, TrustLevel::error) << c.message;
        EXPECT_EQ(result.message, c.message);
        const auto logged = log.matching(c.message);
        // ASSERT rather than EXPECT, because logged[0] is read next and needs an element.
        ASSERT_EQ(logged.size(), 1u) << c.message;
        EXPECT_EQ(logged[0].level, ErrorLevel::error);
        EXPECT_TRUE(logged[0].error) << "the decoder's refusal travels with the line";
    }
}

TEST_F(CertificateTrustTest, ARecordWithoutPlatformCertificateIsNotEvaluated)
{
    // There are two ways to lack a platform certificate: the base record has no place for one, and
    // the iOS record has one that was never set. Both must end in the same error, even with a good
    // anchor.
    for (const auto& plain : {std::shared_ptr<X509v3Certificate>(record<X509v3Certificate>()),
                              std::shared_ptr<X509v3Certificate>(record())}) {
        const auto result = service.evaluateTrust(*plain, {}, {root});
        EXPECT_EQ(result.level, TrustLevel::error);
        EXPECT_EQ(result.message, "No underlying certificate present");
        EXPECT_FALSE(result.isTrusted());
    }
}

TEST_F(CertificateTrustTest, DecoderTakesExactlyOneWholeCertificate)
{
    EXPECT_TRUE(service.makeSecCertificate(*root));
    // One byte after a complete certificate is enough for a refusal, so leftover input is not
    // silently ignored. The cut copy below covers the opposite case.
    std::string trailing = certificates.rootCertDer() + "x";
    std::string cut = certificates.rootCertDer().substr(0, 100);
    for (const auto& bytes : {der(trailing), der(cut), der(""), notACertificate}) {
        EXPECT_THROW(service.makeSecCertificate(*bytes), UnableToDeSerializeCertificateData);
    }
    // An empty list is valid and gives an empty result. One unreadable entry makes the whole call
    // throw, so no shorter list comes back.
    EXPECT_TRUE(service.makeArrayOfSecCerts({}).empty());
    EXPECT_EQ(service.makeArrayOfSecCerts({root, intermediate}).size(), 2u);
    EXPECT_THROW(service.makeArrayOfSecCerts({root, notACertificate}), UnableToDeSerializeCertificateData);
}

TEST(CertificateRecords, NamesVersionsAndTheFixedRefusal)
{
    auto made = std::make_shared<X509v3Certificate>(
        X509Version::v3, nullptr, "sha256WithRSAEncryption", std::vector<RDN>{RDN("CN", "Issuer")},
        std::vector<RDN>{RDN("C", "DE"), RDN("CN", "Loopback Root")}, X509Validity(1, 2),
        X509KeyDetails("RSA", nullptr, nullptr), nullptr);
    // The parts are joined with ", " in the order given, not sorted or reversed.
    EXPECT_EQ(made->subjectDnString(), "C=DE, CN=Loopback Root");
    EXPECT_EQ(made->issuerDnString(), "CN=Issuer");
    EXPECT_EQ(X509v3Certificate::dnString({}), "");
    EXPECT_FALSE(made->extensions);
    EXPECT_FALSE(made->subjectUniqueId);

    // The raw value is the version's own number, 3 for v3. It is not the number stored inside an
    // X.509 certificate, where v3 is encoded as 2.
    EXPECT_EQ(x509VersionFromRawValue(2), X509Version::v2);
    EXPECT_EQ(x509VersionFromRawValue(3), X509Version::v3);
    for (const int raw : {0, 4, 7, -1}) {
        EXPECT_FALSE(x509VersionFromRawValue(raw)) << raw;
    }

    CertificateServiceIOS service;
    try {
        service.readCertificate(BytesIOS(std::string("anything")));
        // ADD_FAILURE records the failure without throwing, so the catch below sees only what
        // readCertificate threw.
        ADD_FAILURE() << "readCertificate succeeded";
    } catch (const BaseError& error) {
        EXPECT_EQ(error.Message(), "readCertificate is broken on OSX");
    }
    // These follow the order of the three elements in an X.509 certificate: the signed body, the
    // algorithm, then the signature.
    EXPECT_EQ(CertificateServiceIOS::certificateOffsetTbsCert, 0);
    EXPECT_EQ(CertificateServiceIOS::certificateOffsetSigAlgorithm, 1);
    EXPECT_EQ(CertificateServiceIOS::certificateOffsetSignature, 2);
}
