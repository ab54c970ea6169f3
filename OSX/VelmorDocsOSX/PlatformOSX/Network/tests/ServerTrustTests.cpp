// The server-trust decision end to end: real libcurl and OpenSSL against the
// loopback server's certificate kinds, the session's saved certificate, the
// scripted presenter answering on the main thread.
#include "Keldar/Server/SSLValidationInfo.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/RequestIOS2Delegate.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/TransferRegistry.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/TrustPromptPresenter.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/ScriptedTrustPromptPresenter.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/TransportTestSupport.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/ChannelContainer.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/MainLoopHelpers.h"

#include <gtest/gtest.h>

#include <boost/algorithm/string/replace.hpp>
#include <boost/filesystem/operations.hpp>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>

namespace {

using namespace VelmorTest;
using namespace std::chrono_literals;

// OpenSSL's own SHA-1 fingerprint of a PEM certificate ("AB:CD:..").
std::string opensslFingerprint(const std::string& pem)
{
    // The memory BIO reads straight from the bytes of pem without copying them, so pem has to stay
    // alive until BIO_free. The parsed certificate owns its own data and can outlive the BIO.
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // X509_digest writes the number of bytes it produced into length. For SHA-1 that is 20, well
    // inside the EVP_MAX_MD_SIZE buffer.
    X509_digest(certificate, EVP_sha1(), digest, &length);
    X509_free(certificate);
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        // Two hex digits and the terminating NUL need three bytes.
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X", digest[i]);
        // The separator goes before each byte but the first, so bytes 0xAB and 0xCD give "AB:CD",
        // with no colon at either end.
        text += (i ? ":" : "") + std::string(hex);
    }
    return text;
}

// The saved summary and the prompt write fingerprints with blanks where opensslFingerprint has
// colons. Expected values go through here so that they can be compared as plain strings.
std::string fingerprintOf(const std::string& pem)
{
    return boost::replace_all_copy(opensslFingerprint(pem), ":", " ");
}

// Fixture for the trust decision. TransportTest supplies the loopback server, the session and the
// scratch directory; this class adds a resource directory with the CA file and a scripted
// presenter. GoogleTest builds a new fixture for each test, so saved certificates and counts of
// prompts start afresh each time.
class ServerTrustTest : public ::testing::Test, public TransportTest {
protected:
    // By the time this body runs, the members resources and presenter are already initialised.
    // Restricted SSL is switched off here; tests that need it switch it on themselves.
    ServerTrustTest()
    {
        // The directory has to exist before the CA file is written into it.
        boost::filesystem::create_directories(resources);
        ::setenv("VELMOR_RESOURCE_DIR", resources.c_str(), 1);
        server.writeCa1Der(resources);
        server.reply("GET", "/device/ok", Reply::text(200, "ok"));
        // The shared instance is process-wide state, which is why the destructor takes it back.
        TrustPromptPresenter::setSharedInstance(presenter);
        session->setRestrictedSSL(false);
    }

    // Undoes the two process-wide settings of the constructor, so that no later test sees this
    // fixture's presenter or a resource path inside its scratch directory.
    ~ServerTrustTest() override
    {
        TrustPromptPresenter::setSharedInstance({});
        ::unsetenv("VELMOR_RESOURCE_DIR");
    }

    // How a finished request ended: succeeded means that exactly one success was recorded, and
    // error is the request's own message.
    struct Outcome {
        bool succeeded = false;
        std::string error;
    };

    // Starts a GET of "/device/ok" through the session.
    RequestPtr start(CloseRecord& record, CertificateKind kind, const boost::shared_ptr<Server>& through = {},
                     int timeoutSeconds = 30)
    {
        // The kind belongs to the server and not to the request, so it stays in force for later
        // handshakes until the next call changes it.
        server.setCertificateKind(kind);
        // An empty through means the fixture's own session. Tests pass another Server to reach the
        // same port under a different host name or with a separate saved certificate.
        RequestPtr request = Request::create(through ? through : session, "/device/ok");
        request->setTimeout(timeoutSeconds);
        // The record is attached before the start, so that even an immediate close is counted. The
        // caller has to keep the record alive until the request has closed.
        record.watch(request);
        request->doStart();
        return request;
    }

    // The same, run to its close.
    Outcome fetch(CertificateKind kind, const boost::shared_ptr<Server>& through = {})
    {
        // The record can be local because this method waits for the close before it returns. A
        // test that must act while a prompt is open calls start() instead, or scripts the answer
        // before it calls fetch().
        CloseRecord record;
        const RequestPtr request = start(record, kind, through);
        // A missing close is reported but does not stop the test here; with no success counted,
        // the outcome then reads as not succeeded.
        EXPECT_TRUE(waitForClose(record));
        // Comparing with 1 makes a success reported twice count as a failure too.
        return {record.successes == 1, request->getErrorMessage()};
    }

    // Pins the self-signed leaf for "127.0.0.1" in the resources' pins file.
    boost::filesystem::path pinSelfSignedLeaf() const
    {
        const boost::filesystem::path file = resources / "DemoCertPins.json";
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement and is complete when the path is returned. The fingerprint is written with
        // blanks, and issuer and subject are equal because the leaf signed itself.
        std::ofstream(file) << R"({"pins": [{"Name": "127.0.0.1", "Fingerprint": ")"
                            << fingerprint(CertificateKind::SelfSigned)
                            << R"(", "Issuer": "CN=127.0.0.1,O=VelmorDocs Tests", )"
                            << R"("Subject": "CN=127.0.0.1,O=VelmorDocs Tests"}]})";
        return file;
    }

    // Asks the server for the leaf of the given kind, so expected values follow the certificates
    // in use and are not written into the tests.
    std::string fingerprint(CertificateKind kind) const { return fingerprintOf(server.leafCertificatePem(kind)); }

    // Empty as long as no certificate has been accepted, so tests assert on it before they look
    // inside.
    SSLCertSummaryPtr saved() const { return session->getSavedCert(); }

    // scratch belongs to a base class and is therefore constructed before this member uses it.
    const boost::filesystem::path resources = scratch.path() / "resources";
    // The tests keep this pointer to script answers and read what was shown, while the same object
    // is installed as the shared instance.
    boost::shared_ptr<ScriptedTrustPromptPresenter> presenter = boost::make_shared<ScriptedTrustPromptPresenter>();
};

TEST_F(ServerTrustTest, ATestRootLeafPassesSilentlyAndAChangedOneReplacesItUnlessRestricted)
{
    const Outcome first = fetch(CertificateKind::TestRoot);
    EXPECT_TRUE(first.succeeded) << first.error;
    ASSERT_TRUE(saved());
    EXPECT_EQ(saved()->getFingerprint(), fingerprint(CertificateKind::TestRoot));
    EXPECT_EQ(saved()->getTrustType(), SSLCertSummary::TrustedRootOrEnterprise);
    EXPECT_EQ(saved()->getName(), "localhost");
    EXPECT_EQ(saved()->getSubject(), "CN=localhost,O=VelmorDocs Tests");
    EXPECT_EQ(saved()->getIssuer(), "CN=VelmorDocs Test Root,O=VelmorDocs Tests");

    // Unchanged: accepted without saving again.
    const int saves = session->saveCertCalls;
    // The counter was read just before, so an equal value afterwards shows that no save took
    // place, even one of the same certificate.
    EXPECT_TRUE(fetch(CertificateKind::TestRoot).succeeded);
    EXPECT_EQ(session->saveCertCalls, saves);

    // With restriction off, a different leaf under the same root takes the place of the saved one,
    // and the prompt list stays empty.
    EXPECT_TRUE(fetch(CertificateKind::TestRootOther).succeeded);
    EXPECT_EQ(saved()->getFingerprint(), fingerprint(CertificateKind::TestRootOther));
    EXPECT_EQ(saved()->getTrustType(), SSLCertSummary::TrustedRootOrEnterprise);
    EXPECT_TRUE(presenter->shown().empty());

    // Restricted: the change is asked about, and saved only on continue.
    session->setRestrictedSSL(true);
    // start() is used here because the saved certificate has to be looked at while the prompt is
    // still open.
    CloseRecord record;
    const RequestPtr request = start(record, CertificateKind::TestRoot);
    ASSERT_TRUE(pumpMainLoopUntil([&] { return presenter->openPrompts() == 1; }));
    // The new leaf must not be stored before the answer, so the saved one is still that of the
    // previous fetch.
    EXPECT_EQ(saved()->getFingerprint(), fingerprint(CertificateKind::TestRootOther));
    const auto shown = presenter->shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Server Identity Has Changed");
    // rfind with position 0 can match only at the very start, so a result of 0 means that the
    // message begins with this text. The fingerprint that follows is left out of the comparison.
    EXPECT_EQ(shown[0].message.rfind("The identity of \"127.0.0.1\" has changed.\n\nCertificate for localhost.\n"
                                     "Signed by:\n\tVelmorDocs Test Root\n\nFingerprint:\n",
                                     0),
              0u)
        << shown[0].message;
    EXPECT_TRUE(presenter->answerOpen(TrustPromptPresenter::ContinueButton));
    ASSERT_TRUE(waitForClose(record));
    EXPECT_EQ(record.successes, 1) << request->getErrorMessage();
    EXPECT_EQ(saved()->getFingerprint(), fingerprint(CertificateKind::TestRoot));
    EXPECT_EQ(saved()->getTrustType(), SSLCertSummary::TrustedRootOrEnterprise);
}

TEST_F(ServerTrustTest, TheApplicationsCaPassesOnFirstContactAndAChangeAlwaysAsks)
{
    // Runs the same steps in both modes to show that restriction makes no difference for this CA.
    // Clearing the saved certificate makes each round a first contact again.
    for (const bool restricted : {false, true}) {
        SCOPED_TRACE(restricted);
        session->clearSavedCert();
        session->setRestrictedSSL(restricted);
        // The presenter keeps its list across both rounds, so counts are taken relative to this
        // value: 0 in the first round and 1 in the second, after the first round's prompt.
        const std::size_t before = presenter->shown().size();

        EXPECT_TRUE(fetch(CertificateKind::Ca1).succeeded);
        ASSERT_TRUE(saved());
        EXPECT_EQ(saved()->getFingerprint(), fingerprint(CertificateKind::Ca1));
        EXPECT_EQ(saved()->getTrustType(), SSLCertSummary::VelmorCA);
        EXPECT_EQ(saved()->getIssuer(), "CN=VelmorDocs Test CA1,O=VelmorDocs Tests");
        EXPECT_EQ(presenter->shown().size(), before);

        // The answer is queued before the fetch, because fetch() returns only after the request
        // has closed.
        presenter->script(TrustPromptPresenter::CancelButton);
        const Outcome changed = fetch(CertificateKind::Ca1Other);
        EXPECT_FALSE(changed.succeeded);
        EXPECT_EQ(changed.error, "cancelled");
        ASSERT_EQ(presenter->shown().size(), before + 1);
        EXPECT_EQ(presenter->shown().back().title, "Server Identity Has Changed");
        // Cancelling a change leaves the earlier certificate in place.
        EXPECT_EQ(saved()->getFingerprint(), fingerprint(CertificateKind::Ca1));
    }
}

TEST_F(ServerTrustTest, ASelfSignedLeafIsAskedAboutOnceRememberedAndAChangeAskedOrRefusedWhenRestricted)
{
    presenter->script(TrustPromptPresenter::CancelButton);
    const Outcome cancelled = fetch(CertificateKind::SelfSigned);
    EXPECT_FALSE(cancelled.succeeded);
    EXPECT_EQ(cancelled.error, "cancelled");
    EXPECT_FALSE(saved());
    // The refusal falls in the handshake, so the server never gets to read an HTTP request line.
    EXPECT_EQ(server.requestLines(), 0);

    const auto shown = presenter->shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Cannot Verify Server Identity");
    EXPECT_EQ(shown[0].message, "This app can't verify the identity of \"127.0.0.1\".\n\n"
                                "Self-signed certificate for 127.0.0.1\n\nFingerprint:\n"
                                    + fingerprint(CertificateKind::SelfSigned)
                                    + "\n\nWould you like to continue anyway?");
    EXPECT_EQ(shown[0].cancelKey, "ios.cancel");
    EXPECT_EQ(shown[0].otherKeys, std::vector<std::string>{"ios.continue"});
    // The prompt has to be shown on the thread that runs the main loop, which is the thread of
    // this test.
    EXPECT_EQ(shown[0].thread, std::this_thread::get_id()); // the UI thread

    presenter->script(TrustPromptPresenter::ContinueButton);
    EXPECT_TRUE(fetch(CertificateKind::SelfSigned).succeeded);
    ASSERT_TRUE(saved());
    EXPECT_EQ(saved()->getTrustType(), SSLCertSummary::SelfSigned);
    EXPECT_EQ(saved()->getFingerprint(), fingerprint(CertificateKind::SelfSigned));
    EXPECT_TRUE(fetch(CertificateKind::SelfSigned).succeeded);
    // Three fetches but two prompts: one cancelled, one continued, and none for the third, whose
    // certificate was already saved.
    EXPECT_EQ(presenter->shown().size(), 2u);

    // This change is cancelled, so the first self-signed leaf stays saved. The refusals below
    // depend on that, as they name it as the certificate to change from.
    presenter->script(TrustPromptPresenter::CancelButton);
    EXPECT_EQ(fetch(CertificateKind::SelfSignedOther).error, "cancelled");
    ASSERT_EQ(presenter->shown().size(), 3u);
    EXPECT_EQ(presenter->shown().back().title, "Server Identity Has Changed");
    EXPECT_EQ(presenter->shown().back().message.rfind("The identity of \"127.0.0.1\" has changed.\n\n", 0), 0u);

    // Restricted, or no policy yet: refused at once, nothing asked.
    for (const bool withPolicy : {true, false}) {
        // The round without a policy comes last because the policy is not put back afterwards.
        SCOPED_TRACE(withPolicy);
        session->setRestrictedSSL(true);
        if (!withPolicy)
            session->securityPolicy.reset();
        CoreLogCapture log;
        const Outcome refused = fetch(CertificateKind::SelfSignedOther);
        EXPECT_FALSE(refused.succeeded);
        // The reason names the new summary first and the saved one second. Both are self-signed
        // for the same name, so only the fingerprints differ.
        EXPECT_NE(refused.error.find(": Will not change to SSLCertSummary(127.0.0.1, "
                                     + fingerprint(CertificateKind::SelfSignedOther) + ", trust type 3) from "
                                     "SSLCertSummary(127.0.0.1, " + fingerprint(CertificateKind::SelfSigned)
                                     + ", trust type 3) under restricted SSL rules for Server("),
                  std::string::npos)
            << refused.error;
        EXPECT_EQ(refused.error.rfind("RequestIOS2Delegate(Request(https://127.0.0.1:", 0), 0u) << refused.error;
        // The decision's WARN is the reason itself.
        bool logged = false;
        // Other lines may contain the phrase too, so it is enough that one of them equals the
        // request's error and has level WARN.
        for (const auto& line : log.matching("under restricted SSL rules"))
            logged = logged || (line.message == refused.error && line.level == "WARN");
        EXPECT_TRUE(logged);
        EXPECT_EQ(presenter->shown().size(), 3u);
        EXPECT_EQ(saved()->getFingerprint(), fingerprint(CertificateKind::SelfSigned));
    }
}

TEST_F(ServerTrustTest, AWrongHostTakesTheUntrustedPathAndACorruptedChainIsRefusedWithoutAsking)
{
    presenter->script(TrustPromptPresenter::ContinueButton);
    // The user's consent is enough for a certificate with another host's name, and it is then
    // saved as Untrusted, not as a trusted type.
    EXPECT_TRUE(fetch(CertificateKind::FilesInvalid).succeeded);
    ASSERT_EQ(presenter->shown().size(), 1u);
    EXPECT_EQ(presenter->shown()[0].title, "Server Certificate Untrusted");
    ASSERT_TRUE(saved());
    EXPECT_EQ(saved()->getName(), "files.invalid");
    EXPECT_EQ(saved()->getTrustType(), SSLCertSummary::Untrusted);

    CoreLogCapture log;
    const Outcome corrupted = fetch(CertificateKind::CorruptedSignature);
    EXPECT_FALSE(corrupted.succeeded);
    // The request gets only this general message; the actual cause, the signature failure, is
    // found in the log line checked below.
    EXPECT_EQ(corrupted.error, "No server information available on file");
    EXPECT_EQ(presenter->shown().size(), 1u);
    const auto bad = log.matching("Bad trust evaluation result 6 (certificate signature failure) for ");
    ASSERT_EQ(bad.size(), 1u);
    EXPECT_EQ(bad[0].channel, "RequestIOS2");
    EXPECT_EQ(bad[0].level, "WARN");
    // A refused chain must not disturb the certificate saved before it.
    EXPECT_EQ(saved()->getName(), "files.invalid");
    EXPECT_EQ(server.requestLines(), 1); // the first request's only
}

TEST_F(ServerTrustTest, TheSummaryNamesTheSubjectAndTheFingerprintIsOpenSSLsWithBlanks)
{
    server.setChosenSubject({{"CN", "files.test"}, {"L", "Berlin"}, {"O", "Loopback Test"}, {"OU", "QA"}, {"C", "DE"}});
    // No answer is scripted, so a prompt would stay open and hold the request. Success here means
    // that the leaf passed without asking.
    EXPECT_TRUE(fetch(CertificateKind::ChosenSubject).succeeded);
    ASSERT_TRUE(saved());
    // The parts appear in the order in which the subject was given, not sorted.
    EXPECT_EQ(saved()->getSubject(), "CN=files.test,L=Berlin,O=Loopback Test,OU=QA,C=DE");
    EXPECT_EQ(saved()->getName(), "files.test");
    const std::string expected = fingerprint(CertificateKind::ChosenSubject);
    EXPECT_EQ(saved()->getFingerprint(), expected);
    // SHA-1 has 20 bytes: 20 times 2 digits plus 19 blanks make 59 characters.
    EXPECT_EQ(saved()->getFingerprint().size(), 59u);
    EXPECT_EQ(boost::replace_all_copy(saved()->getFingerprint(), " ", ":"),
              opensslFingerprint(server.leafCertificatePem(CertificateKind::ChosenSubject)));

    server.setChosenSubject({{"L", "Berlin"}, {"OU", "QA"}});
    EXPECT_TRUE(fetch(CertificateKind::ChosenSubject).succeeded);
    EXPECT_EQ(saved()->getSubject(), ",L=Berlin,OU=QA");
    EXPECT_EQ(saved()->getName(), "Berlin"); // no CN: the first RDN's value
}

TEST_F(ServerTrustTest, ALeafWithoutANameIsRefusedAtOnceAndNotLeftToTheTimeOut)
{
    // No subject: no summary can be made, so nothing could be compared,
    // saved or asked about; the handshake must not wait for a later answer.
    server.setChosenSubject({});
    // The test counts a line of this channel further down, so the threshold is set to DEBUG before
    // the request starts.
    Zyr::ChannelContainer::GetChannel("RequestIOS2")->SetThreshold(Zyr::Channel::DEBUG);
    CoreLogCapture log;
    CloseRecord record;
    // A time-out of 600 seconds keeps the request's own timer out of the way, so the close that
    // follows comes from the refusal.
    const RequestPtr request = start(record, CertificateKind::ChosenSubject, {}, 600);
    ASSERT_TRUE(waitForClose(record));
    EXPECT_EQ(record.failures, 1);
    EXPECT_EQ(request->getErrorMessage().rfind("Could not evaluate security chain for RequestIOS2Delegate(Request(", 0),
              0u)
        << request->getErrorMessage();
    // Shows that the chain itself had been accepted and that the failure came later, where the
    // summary is made.
    EXPECT_EQ(log.matching("Continuing with trusted certificate for").size(), 1u);
    EXPECT_TRUE(presenter->shown().empty());
    EXPECT_FALSE(saved());
    EXPECT_EQ(server.requestLines(), 0);
}

TEST_F(ServerTrustTest, APinPassesOnlyForTheHostItNames)
{
    pinSelfSignedLeaf();

    EXPECT_TRUE(fetch(CertificateKind::SelfSigned).succeeded);
    EXPECT_TRUE(presenter->shown().empty());
    ASSERT_TRUE(saved());
    // A pinned leaf is saved as Untrusted although it signed itself; the one accepted at the
    // prompt in the earlier test is saved as SelfSigned.
    EXPECT_EQ(saved()->getTrustType(), SSLCertSummary::Untrusted);
    EXPECT_EQ(saved()->getFingerprint(), fingerprint(CertificateKind::SelfSigned));

    auto byName = boost::make_shared<LoopbackTrustServer>("https://localhost:" + std::to_string(server.port()));
    byName->setRestrictedSSL(false);
    presenter->script(TrustPromptPresenter::CancelButton);
    EXPECT_EQ(fetch(CertificateKind::SelfSigned, byName).error, "cancelled");
    ASSERT_EQ(presenter->shown().size(), 1u);
    EXPECT_EQ(presenter->shown()[0].message.rfind("This app can't verify the identity of \"localhost\".", 0), 0u);
    // This Server object holds its own saved certificate, so the one accepted through the session
    // does not count here.
    EXPECT_FALSE(byName->getSavedCert());
}

TEST_F(ServerTrustTest, PinsThatOthersMayChangeAreNotUsed)
{
    // Mode 0666 lets group and others write to the file. The pin itself is correct, so only the
    // permissions can be the reason for the prompt that follows.
    boost::filesystem::permissions(pinSelfSignedLeaf(), boost::filesystem::perms(0666));
    CoreLogCapture log;
    presenter->script(TrustPromptPresenter::CancelButton);
    EXPECT_EQ(fetch(CertificateKind::SelfSigned).error, "cancelled");
    EXPECT_EQ(presenter->shown().size(), 1u);
    const auto errors = log.matching("may be changed by other users; they are not used");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].level, "ERROR");
}

TEST_F(ServerTrustTest, AnOpenPromptHoldsNoTimeOutAndContinueCompletesTheRequest)
{
    CloseRecord record;
    // The time-out is one second, so that the wait below can outlast it.
    const RequestPtr request = start(record, CertificateKind::SelfSigned, {}, 1);
    ASSERT_TRUE(pumpMainLoopUntil([&] { return presenter->openPrompts() == 1; }));
    const auto shownAt = std::chrono::steady_clock::now();
    // Keeps the main loop running for two seconds after the prompt, twice the time-out, and stops
    // early if the request closes. Without pumping, a close could go unnoticed.
    pumpMainLoopUntil([&] { return record.closed() || std::chrono::steady_clock::now() - shownAt > 2s; }, 5s);
    EXPECT_FALSE(record.closed()) << request->getErrorMessage();

    EXPECT_TRUE(presenter->answerOpen(TrustPromptPresenter::ContinueButton));
    ASSERT_TRUE(waitForClose(record));
    EXPECT_EQ(record.successes, 1) << request->getErrorMessage();
    EXPECT_EQ(server.requestLines(), 1);
}

// Requests in flight when the certificate changes meet it on connections
// of their own, each in its own handshake: the user is asked once, and every
// request goes on (or fails) by that one answer.
TEST_F(ServerTrustTest, RequestsInFlightWhenTheCertificateChangesShareOnePromptAndItsAnswer)
{
    constexpr int requests = 4;
    // One round: before is the certificate of the warm connections, after is the one the server
    // switches to, and title and button are the expected prompt and the answer given to it.
    struct Case {
        const char* name;
        CertificateKind before;
        CertificateKind after;
        const char* title;
        int button;
    };
    // The first case uses the test root only to get connections without a prompt; its saved
    // certificate is cleared before the switch, which makes the self-signed leaf a first contact.
    const std::vector<Case> cases{
        {"first contact, continue", CertificateKind::TestRoot, CertificateKind::SelfSigned,
         "Cannot Verify Server Identity", TrustPromptPresenter::ContinueButton},
        {"changed, continue", CertificateKind::SelfSigned, CertificateKind::SelfSignedOther,
         "Server Identity Has Changed", TrustPromptPresenter::ContinueButton},
        {"changed, cancel", CertificateKind::SelfSigned, CertificateKind::SelfSignedOther,
         "Server Identity Has Changed", TrustPromptPresenter::CancelButton},
    };
    // Joining a prompt can be seen only in this channel's log, and the wait below counts those
    // lines.
    Zyr::ChannelContainer::GetChannel("RequestIOS2")->SetThreshold(Zyr::Channel::DEBUG);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session->clearSavedCert();
        // With nothing saved, a self-signed leaf is asked about, so one Continue is queued for the
        // fetch. The test root needs none.
        if (c.before == CertificateKind::SelfSigned)
            presenter->script(TrustPromptPresenter::ContinueButton);
        ASSERT_TRUE(fetch(c.before).succeeded);
        // Connections of the old certificate on as many transfer threads,
        // which the switch then ends.
        std::vector<std::unique_ptr<CloseRecord>> warm;
        // All requests are started before any is waited for, so that they overlap and do not take
        // turns on one connection. The records are held by pointer so that each keeps its address
        // while the vector grows.
        for (int i = 0; i < requests; ++i) {
            warm.push_back(std::make_unique<CloseRecord>());
            start(*warm.back(), c.before);
        }
        for (const auto& record : warm)
            ASSERT_TRUE(waitForClose(*record));
        // This has to come after the warm requests have closed, because those save the test root
        // leaf themselves.
        if (c.before == CertificateKind::TestRoot)
            session->clearSavedCert();
        ASSERT_TRUE(saved() || c.before == CertificateKind::TestRoot);
        // Prompts, saves and request lines add up over the cases, so the checks below compare with
        // these starting values.
        const std::size_t shownBefore = presenter->shown().size();
        const int savesBefore = session->saveCertCalls;
        const int linesBefore = server.requestLines();

        CoreLogCapture log;
        std::vector<std::unique_ptr<CloseRecord>> records;
        std::vector<RequestPtr> started;
        for (int i = 0; i < requests; ++i) {
            records.push_back(std::make_unique<CloseRecord>());
            started.push_back(start(*records.back(), c.after));
        }
        const auto joined = [&] { return log.matching("Joining the open trust prompt for").size(); };
        const auto asked = [&] { return presenter->shown().size() - shownBefore; };
        // Every handshake either asks or joins the one asking.
        ASSERT_TRUE(pumpMainLoopUntil([&] { return asked() + joined() >= std::size_t(requests); }, 60s))
            << asked() << " asked, " << joined() << " joined";
        EXPECT_EQ(asked(), 1u);
        EXPECT_EQ(presenter->shown().back().title, c.title);
        EXPECT_EQ(server.requestLines(), linesBefore); // all of them wait for the answer

        // Answers until no prompt is left open. One is expected, but should there be more, the
        // requests behind them still get to close.
        while (presenter->answerOpen(c.button)) {
        }
        int successes = 0;
        for (std::size_t i = 0; i < records.size(); ++i) {
            ASSERT_TRUE(waitForClose(*records[i]));
            successes += records[i]->successes;
            if (c.button == TrustPromptPresenter::CancelButton) {
                EXPECT_EQ(started[i]->getErrorMessage(), "cancelled");
            }
        }
        const bool accepted = c.button == TrustPromptPresenter::ContinueButton;
        EXPECT_EQ(successes, accepted ? requests : 0);
        EXPECT_EQ(server.requestLines(), linesBefore + (accepted ? requests : 0));
        // Four requests accepted by one answer must lead to a single save, not one each.
        EXPECT_EQ(session->saveCertCalls, savesBefore + (accepted ? 1 : 0));
        ASSERT_TRUE(saved());
        // After Continue the new leaf is saved; after Cancel the old one is still there.
        EXPECT_EQ(saved()->getFingerprint(), fingerprint(accepted ? c.after : c.before));
        // Accepted, the certificate now passes without asking.
        if (accepted) {
            // Nothing is scripted for this fetch, so it can succeed only if the saved certificate
            // matches.
            EXPECT_TRUE(fetch(c.after).succeeded);
            EXPECT_EQ(asked(), 1u);
        }
    }
}

// A leaf whose issuer is not part of the chain the client could build still
// names it on the prompt, as the client reads it from the leaf.
TEST_F(ServerTrustTest, ThePromptNamesTheIssuerOfALeafWhoseChainEndsAtIt)
{
    presenter->script(TrustPromptPresenter::CancelButton);
    EXPECT_EQ(fetch(CertificateKind::UnknownCa).error, "cancelled");
    ASSERT_EQ(presenter->shown().size(), 1u);
    EXPECT_EQ(presenter->shown()[0].title, "Server Certificate Untrusted");
    // Here the signer appears as a full name with CN and O, read from the leaf's issuer field.
    // Where the chain holds the issuer, as with the test root, the prompt shows just its common
    // name.
    EXPECT_EQ(presenter->shown()[0].message,
              "This app can't verify the identity of \"127.0.0.1\".\n\nCertificate for localhost.\nSigned by:\n"
              "\tCN=VelmorDocs Unknown CA,O=VelmorDocs Tests\n\nFingerprint:\n"
                  + fingerprint(CertificateKind::UnknownCa) + "\n\nWould you like to continue anyway?");
}

TEST_F(ServerTrustTest, TheHeadlessPresenterDeclinesAtOnce)
{
    // Takes away the scripted presenter the constructor installed, so the prompt is declined with
    // nobody to answer it.
    TrustPromptPresenter::setSharedInstance({});
    CoreLogCapture log;
    const Outcome declined = fetch(CertificateKind::SelfSigned);
    EXPECT_FALSE(declined.succeeded);
    EXPECT_EQ(declined.error, "cancelled");
    const auto lines = log.matching("Declining the trust prompt \"Cannot Verify Server Identity\"");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, "WARN");
    EXPECT_FALSE(saved());
}

TEST_F(ServerTrustTest, ShutdownDeclinesAnOpenPromptAndJoinsItsThread)
{
    CloseRecord record;
    const RequestPtr request = start(record, CertificateKind::SelfSigned);
    ASSERT_TRUE(pumpMainLoopUntil([&] { return presenter->openPrompts() == 1; }));

    // Called on the main thread while the prompt is open, so no button can be pressed during the
    // call. The waiting transfer has to be released by the shutdown itself, and none may be
    // running once it returns.
    TransferRegistry::sharedInstance().shutdown();
    EXPECT_EQ(TransferRegistry::sharedInstance().runningTransfers(), 0u);
    ASSERT_TRUE(waitForClose(record));
    EXPECT_EQ(record.failures, 1);
    EXPECT_EQ(request->getErrorMessage(), "cancelled");

    // The dialog's late answer changes nothing.
    EXPECT_TRUE(presenter->answerOpen(TrustPromptPresenter::ContinueButton));
    EXPECT_FALSE(saved());
    EXPECT_EQ(server.requestLines(), 0);
}

TEST_F(ServerTrustTest, WithoutTheCaFileOneErrorAtTheFirstRecoverableFailureAndNoneAfter)
{
    // The constructor wrote this file, so it is removed before the first handshake of the test.
    boost::filesystem::remove(resources / "ca1.der");
    CoreLogCapture log;
    // Two answers for three fetches: the test root leaf passes without a prompt and uses none.
    presenter->script(TrustPromptPresenter::CancelButton);
    presenter->script(TrustPromptPresenter::CancelButton);
    EXPECT_TRUE(fetch(CertificateKind::TestRoot).succeeded);
    // A chain that passes by itself does not need the CA file, so its absence is not reported yet.
    EXPECT_TRUE(log.matching("Could not find the file to load the").empty());
    EXPECT_EQ(fetch(CertificateKind::SelfSigned).error, "cancelled");
    // Without the CA, its leaves are merely untrusted.
    EXPECT_EQ(fetch(CertificateKind::Ca1).error, "cancelled");
    // The title speaks of a change because the leaf of the first fetch is still saved; the
    // cancelled prompt in between did not replace it.
    EXPECT_EQ(presenter->shown().back().title, "Server Identity Has Changed");
    const auto errors = log.matching("Could not find the file to load the Velmor CA certificate");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].level, "ERROR");
    EXPECT_EQ(errors[0].channel, "RequestIOS2");
}

TEST_F(ServerTrustTest, AnUnreadableCaFileIsOneErrorToo)
{
    // The file stays in place but no longer holds a certificate, which leads to a different error
    // from that of a missing file.
    std::ofstream(resources / "ca1.der", std::ios::trunc) << "not a certificate";
    CoreLogCapture log;
    presenter->script(TrustPromptPresenter::CancelButton);
    EXPECT_EQ(fetch(CertificateKind::Ca1).error, "cancelled");
    presenter->script(TrustPromptPresenter::CancelButton);
    EXPECT_EQ(fetch(CertificateKind::Ca1).error, "cancelled");
    // Two fetches need the CA and one error is logged, so the failed load is not reported again
    // for the second.
    EXPECT_EQ(log.matching("Could not load the Velmor CA certificate from the data of").size(), 1u);
}

TEST_F(ServerTrustTest, AGoneServerIsRefusedOnceBeforeAnyRequestLeaves)
{
    // A Server of its own, so that it can be destroyed while the fixture's session lives on.
    auto gone = boost::make_shared<LoopbackTrustServer>(server.url());
    RequestPtr request = Request::create(gone, "/device/ok");
    // The request does not keep its Server alive, so dropping this pointer destroys it before the
    // start.
    gone.reset();
    CloseRecord record;
    record.watch(request);
    CoreLogCapture log;
    request->doStart(); // the request's server is gone before its handshake
    ASSERT_TRUE(waitForClose(record));
    // Work still queued is run before the counting, so that a second close would show up in the
    // numbers below.
    EXPECT_TRUE(drainNamedQueues());
    EXPECT_EQ(record.failures, 1);
    EXPECT_EQ(record.closes, 1);
    EXPECT_EQ(request->getErrorMessage(), "No server information available on file");
    EXPECT_EQ(log.matching("because the Server is now gone").size(), 1u);
    EXPECT_EQ(server.requestLines(), 0);
}

TEST_F(ServerTrustTest, AnEvaluationThatCannotRunIsRefusedWithItsText)
{
    // The file does not exist, so the evaluation cannot run at all. This is different from a chain
    // that was evaluated and found untrusted: nothing is asked and the request fails.
    RequestIOS2Delegate::setTestAnchorFile(scratch.path() / "no-such-anchors.pem");
    CoreLogCapture log;
    const Outcome refused = fetch(CertificateKind::TestRoot);
    EXPECT_FALSE(refused.succeeded);
    EXPECT_EQ(refused.error.rfind("Could not evaluate security chain for RequestIOS2Delegate(Request(", 0), 0u)
        << refused.error;
    std::vector<CapturedCoreLine> errors;
    // Only lines of level ERROR are gathered, so the same text logged at another level does not
    // upset the count of one.
    for (const auto& line : log.matching("Could not evaluate security chain for RequestIOS2Delegate("))
        if (line.level == "ERROR")
            errors.push_back(line);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].message, refused.error);
    EXPECT_FALSE(saved());
}

} // namespace

namespace {

// Anchor stores are kept between handshakes; one whose file is written anew
// is read again, so no handshake trusts anchors that are gone.
TEST_F(ServerTrustTest, AnAnchorFileWrittenAnewIsReadAgainByTheNextHandshake)
{
    // Works on a copy, so the server's own anchor file stays as it is.
    const boost::filesystem::path anchors = scratch.path() / "anchors.pem";
    const std::string good = VelmorTest::readFile(server.anchorFile());
    std::ofstream(anchors.string(), std::ios::trunc) << good;
    RequestIOS2Delegate::setTestAnchorFile(anchors);
    EXPECT_TRUE(fetch(CertificateKind::TestRoot).succeeded);
    // The file has not changed since the first fetch, so this one covers the case where a kept
    // store may be used.
    EXPECT_TRUE(fetch(CertificateKind::TestRoot).succeeded);

    // The text holds no PEM block, so a handshake that reads the file finds no anchors. If the
    // kept store were used instead, this fetch would still succeed.
    std::ofstream(anchors.string(), std::ios::trunc) << "no anchors here\n";
    const Outcome refused = fetch(CertificateKind::TestRoot);
    EXPECT_FALSE(refused.succeeded);
    EXPECT_EQ(refused.error.rfind("Could not evaluate security chain for", 0), 0u) << refused.error;

    // With the good content back, the next handshake has to pass again, so the failed read must
    // not be remembered either.
    std::ofstream(anchors.string(), std::ios::trunc) << good;
    EXPECT_TRUE(fetch(CertificateKind::TestRoot).succeeded);
    // The anchor path is a static setting that outlives this test, and the scratch copy does not,
    // so it is pointed back at the server's file.
    RequestIOS2Delegate::setTestAnchorFile(server.anchorFile());
}

} // namespace
