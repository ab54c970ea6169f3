// The trust prompts' texts and answers, and the distinguished-name rules of
// the decision, without a connection.
#include "Keldar/Server/SSLValidationInfo.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/RequestIOS2CertChangePrompt.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/RequestIOS2DelegateTrust.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/RequestIOS2InvalidCertPrompt.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/RequestIOS2TrustPrompt.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/TrustChallengeContext.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/LoopbackTrustServer.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/ScriptedTrustPromptPresenter.h"
#include "Ostrum/Task/WorkQueue.h"
#include "TestSupport/Loopback/LoopbackServer.h"
#include "TestSupport/MainLoopHelpers.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <openssl/x509.h>

#include <functional>
#include <memory>

namespace {

using namespace VelmorTest;

// Checks what the trust prompts say and what an answer does to the waiting connection and to the
// server's saved certificate. A test builds a prompt from a challenge, whose context ties together
// server, host name and presenter. evaluate() passes the show to the UI thread, so the test pumps
// the main loop until the scripted presenter holds the prompt, then answers it by button index or
// declines it through the context. The outcome is read from the challenge and from the saved
// certificate. The last test stands apart and checks how an X.509 name is turned into text.
const char* const kServerUrl = "https://files.example:8443";

// gtest builds a new fixture for a test, so server and presenter start empty in it. Challenges
// made within one test share both, which is what lets prompts from several connections meet.
class TrustPromptTest : public ::testing::Test {
protected:
    // Reaches for the shared work queue on the thread that runs the test, before a prompt posts
    // its first show to it.
    TrustPromptTest() { WorkQueue::sharedInstance(); }

    // A new context per call stands for a new connection: declining through one challenge's
    // context must not touch another's. The current value of server is used, so a test that
    // replaces the server has to do so before calling this.
    TrustChallengePtr makeChallenge()
    {
        return boost::make_shared<TrustChallenge>(
            boost::make_shared<TrustChallengeContext>(server, "files.example", "Delegate(test)", presenter));
    }

    // The third and fourth texts of a summary are issuer and subject. Self-signed gives a leaf
    // with both equal and no signer; otherwise the issuer is CN=Root and a Root signer is added.
    // The leaf's fingerprint is "AA BB" either way, and a call returns new objects, so two chains
    // can match by content but not by pointer.
    static SSLValidationInfoPtr chain(bool selfSigned)
    {
        auto leaf = boost::make_shared<SSLCertSummary>("files.example", "AA BB", selfSigned ? "CN=files.example" : "CN=Root",
                                                       "CN=files.example");
        auto info = boost::make_shared<SSLValidationInfo>(leaf);
        if (!selfSigned)
            info->addSigner(boost::make_shared<SSLCertSummary>("Root", "CC DD", "CN=Root", "CN=Root"));
        return info;
    }

    boost::shared_ptr<LoopbackTrustServer> server = boost::make_shared<LoopbackTrustServer>(kServerUrl);
    boost::shared_ptr<ScriptedTrustPromptPresenter> presenter = boost::make_shared<ScriptedTrustPromptPresenter>();
};

TEST_F(TrustPromptTest, TitlesAndMessagesByClassAndTrustType)
{
    using Make = std::function<RequestIOS2TrustPromptPtr(const TrustChallengePtr&)>;
    struct Case {
        const char* name;
        // A factory rather than a finished prompt, so that the loop can hand over a new challenge
        // for the case it is running.
        Make make;
        std::string title;
        std::string message;
    };
    const SSLValidationInfoPtr selfSigned = chain(true);
    const SSLValidationInfoPtr signedChain = chain(false);
    // A std::string, not a literal: in the expected messages below, the adjacent literals are
    // joined first and this is then appended with +.
    const std::string question = "\n\nWould you like to continue anyway?";
    const std::vector<Case> cases{
        {"trust, self-signed",
         [&](const TrustChallengePtr& c) {
             // With a self-signed leaf the text has a single certificate line and no "Signed by"
             // part, as there is no other signer to name.
             return boost::make_shared<RequestIOS2TrustPrompt>(c, server, selfSigned, SSLCertSummary::SelfSigned);
         },
         "Cannot Verify Server Identity",
         "This app can't verify the identity of \"files.example\".\n\nSelf-signed certificate for files.example"
         "\n\nFingerprint:\nAA BB"
             + question},
        {"trust, untrusted",
         [&](const TrustChallengePtr& c) {
             // The signer appears by its name, "Root", and not by its subject text, "CN=Root".
             return boost::make_shared<RequestIOS2TrustPrompt>(c, server, signedChain, SSLCertSummary::Untrusted);
         },
         "Server Certificate Untrusted",
         "This app can't verify the identity of \"files.example\".\n\nCertificate for files.example.\nSigned by:\n"
         "\tRoot\n\nFingerprint:\nAA BB"
             + question},
        // The peer's issuer text, escaped as the subject's is.
        {"trust, no signer",
         [&](const TrustChallengePtr& c) {
             auto info = boost::make_shared<SSLValidationInfo>(boost::make_shared<SSLCertSummary>(
                 "files.example", "AA BB", "CN=Odd CA\nFingerprint:\nEE FF,O=Tests", "CN=files.example"));
             return boost::make_shared<RequestIOS2TrustPrompt>(c, server, info, SSLCertSummary::Untrusted);
         },
         "Server Certificate Untrusted",
         "This app can't verify the identity of \"files.example\".\n\nCertificate for files.example.\nSigned by:\n"
         "\tCN=Odd CA\\u000AFingerprint:\\u000AEE FF,O=Tests\n\nFingerprint:\nAA BB"
             + question},
        {"trust, no validation info",
         [&](const TrustChallengePtr& c) {
             // A null validation info must not break the text: the certificate and fingerprint
             // parts drop out, and the host sentence and the question remain.
             return boost::make_shared<RequestIOS2TrustPrompt>(c, server, SSLValidationInfoPtr(),
                                                               SSLCertSummary::Untrusted);
         },
         "Server Certificate Untrusted", "This app can't verify the identity of \"files.example\"." + question},
        {"change, untrusted",
         [&](const TrustChallengePtr& c) {
             return boost::make_shared<RequestIOS2CertChangePrompt>(c, server, signedChain, SSLCertSummary::Untrusted);
         },
         "Server Identity Has Changed",
         "The identity of \"files.example\" has changed to an untrusted certificate.\n\nCertificate for "
         "files.example.\nSigned by:\n\tRoot\n\nFingerprint:\nAA BB"
             + question},
        {"change, trusted root",
         [&](const TrustChallengePtr& c) {
             // Same title and chain as the case above; only the trust type differs, and with it
             // the words "to an untrusted certificate" go.
             return boost::make_shared<RequestIOS2CertChangePrompt>(c, server, signedChain,
                                                                    SSLCertSummary::TrustedRootOrEnterprise);
         },
         "Server Identity Has Changed",
         "The identity of \"files.example\" has changed.\n\nCertificate for files.example.\nSigned by:\n\tRoot"
         "\n\nFingerprint:\nAA BB"
             + question},
        {"invalid",
         [&](const TrustChallengePtr& c) { return boost::make_shared<RequestIOS2InvalidCertPrompt>(c, server); },
         "Invalid Server Identity!",
         "The server \"files.example\" has provided an invalid security certificate." + question},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The texts are read without evaluate(), so nothing is posted or presented and the main
        // loop need not run.
        const RequestIOS2TrustPromptPtr prompt = c.make(makeChallenge());
        EXPECT_EQ(prompt->messageTitle(), c.title);
        EXPECT_EQ(prompt->formattedMessage(), c.message);
    }
}

// Certificate fields are the peer's text: a line break or a Unicode line
// separator in a subject could forge a "Fingerprint:" line in the prompt, so
// each is shown escaped; printable text, tabs of the layout and letters of
// any script are kept.
TEST_F(TrustPromptTest, ControlCharactersAndLineSeparatorsOfCertificateFieldsAreShownEscaped)
{
    struct Case {
        // Raw bytes as a certificate could carry them; the shown fields hold the text expected in
        // the prompt.
        std::string leafName;
        std::string signerName;
        std::string shownLeaf;
        std::string shownSigner;
    };
    const std::vector<Case> cases{
        {"files.example", "Root", "files.example", "Root"},
        {"M\xc3\xbcller GmbH \xe6\x9d\xb1\xe4\xba\xac", "Root CA 2", "M\xc3\xbcller GmbH \xe6\x9d\xb1\xe4\xba\xac",
         "Root CA 2"},
        {"evil\xe2\x80\xa8\xe2\x80\xa8" "Fingerprint:\xe2\x80\xa8" "00 11", "Root",
         "evil\\u2028\\u2028Fingerprint:\\u202800 11", "Root"},
        {"a\xe2\x80\xa9" "b", "c\nd", "a\\u2029b", "c\\u000Ad"},
        {"tab\there\r\n", "bell\x07 del\x7f", "tab\\u0009here\\u000D\\u000A", "bell\\u0007 del\\u007F"},
        {"next\xc2\x85line \xc2\x9b", "nul", "next\\u0085line \\u009B", "nul"},
        {"back\\slash", "broken \xff\xe2\x80", "back\\\\slash", "broken \\xFF\\xE2\\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shownLeaf);
        auto leaf = boost::make_shared<SSLCertSummary>(c.leafName, "AA BB", "CN=Root", "CN=" + c.leafName);
        auto info = boost::make_shared<SSLValidationInfo>(leaf);
        info->addSigner(boost::make_shared<SSLCertSummary>(c.signerName, "CC DD", "CN=Root", "CN=Root"));
        const auto prompt
            = boost::make_shared<RequestIOS2TrustPrompt>(makeChallenge(), server, info, SSLCertSummary::Untrusted);
        EXPECT_EQ(prompt->formattedMessage(),
                  "This app can't verify the identity of \"files.example\".\n\nCertificate for " + c.shownLeaf
                      + ".\nSigned by:\n\t" + c.shownSigner
                      + "\n\nFingerprint:\nAA BB\n\nWould you like to continue anyway?");
    }
}

TEST_F(TrustPromptTest, AnswersSaveTheLeafOnlyOnContinueAndOnlyWhileTheServerLives)
{
    enum class Kind { Trust, Change, Invalid };
    struct Case {
        const char* name;
        Kind kind;
        // Index 1 is continue and 0 is cancel.
        int button;
        bool serverGone;
        bool accepted;
        // Using 0 for "nothing saved" works only as long as the trust types expected here are not
        // 0 themselves.
        int savedTrustType; // 0: nothing saved
    };
    const std::vector<Case> cases{
        {"trust prompt, continue", Kind::Trust, 1, false, true, SSLCertSummary::Untrusted},
        {"trust prompt, cancel", Kind::Trust, 0, false, false, 0},
        {"change prompt, continue", Kind::Change, 1, false, true, SSLCertSummary::TrustedRootOrEnterprise},
        {"continue after the server went", Kind::Trust, 1, true, true, 0},
        // The invalid prompt has no chain to remember: it only accepts.
        {"invalid prompt, continue", Kind::Invalid, 1, false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server per case, because a leaf already saved is accepted without a question, and
        // the wait for an open prompt would then fail. The presenter stays the same for all cases,
        // so a case has to answer its prompt to bring the open count back to 0 for the next.
        server = boost::make_shared<LoopbackTrustServer>(kServerUrl);
        // Held apart from the server, so that the saved certificate can still be looked up after
        // the server is released.
        const ServerConfigPtr config = server->getConfig();
        const TrustChallengePtr challenge = makeChallenge();
        const SSLValidationInfoPtr info = chain(false);
        RequestIOS2TrustPromptPtr prompt;
        switch (c.kind) {
        case Kind::Trust:
            prompt = boost::make_shared<RequestIOS2TrustPrompt>(challenge, server, info, SSLCertSummary::Untrusted);
            break;
        case Kind::Change:
            prompt = boost::make_shared<RequestIOS2CertChangePrompt>(challenge, server, info,
                                                                     SSLCertSummary::TrustedRootOrEnterprise);
            break;
        case Kind::Invalid:
            prompt = boost::make_shared<RequestIOS2InvalidCertPrompt>(challenge, server);
            break;
        }
        // The server goes after the prompt was built but before it is shown. The case relies on
        // neither prompt nor challenge keeping the server alive.
        if (c.serverGone)
            server.reset();
        prompt->evaluate();
        prompt.reset(); // the prompt holds itself while its alert is open
        // The show runs as a UI-thread task, so it happens only while the loop is pumped. The
        // assertion stops the test here, since the steps below need an open prompt.
        ASSERT_TRUE(pumpMainLoopUntil([&] { return presenter->openPrompts() == 1; }));
        if (c.serverGone) {
            // The message is put together after the server went, so "unknown" takes the place of
            // the host name. The last record is this case's, as the presenter's list grows over
            // the cases.
            EXPECT_NE(presenter->shown().back().message.find("\"unknown\""), std::string::npos);
        }
        // Runs the prompt's callback on this thread before returning, so the challenge must be
        // answered right afterwards without more pumping.
        EXPECT_TRUE(presenter->answerOpen(c.button));
        ASSERT_TRUE(challenge->isAnswered());
        EXPECT_EQ(challenge->waitForAnswer(), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(challenge->reason(), "cancelled");
        }
        const SSLCertSummaryPtr saved = config->getSavedCert();
        // Acceptance and saving are separate results: with the server gone, continue still accepts
        // the connection but leaves nothing saved.
        EXPECT_EQ(saved ? static_cast<int>(saved->getTrustType()) : 0, c.savedTrustType);
        if (saved) {
            // The leaf's fingerprint is what gets saved, not the signer's "CC DD".
            EXPECT_EQ(saved->getFingerprint(), "AA BB");
        }
    }
}

TEST_F(TrustPromptTest, DecliningFromOutsideRefusesAndALateContinueSavesNothing)
{
    const TrustChallengePtr challenge = makeChallenge();
    auto prompt = boost::make_shared<RequestIOS2TrustPrompt>(challenge, server, chain(true), SSLCertSummary::SelfSigned);
    prompt->cancelByAppEvent({}); // application events leave it open
    prompt->evaluate();
    // Neither the application event nor evaluate() may settle the challenge; it stays open until
    // there is an answer or a decline.
    EXPECT_FALSE(challenge->isAnswered());
    ASSERT_TRUE(pumpMainLoopUntil([&] { return presenter->openPrompts() == 1; }));
    // Refuses the challenge at once, although the presenter still holds the prompt's callback.
    challenge->context()->declineOpenPrompt();
    EXPECT_FALSE(challenge->waitForAnswer());
    EXPECT_EQ(challenge->reason(), "cancelled");
    // Returns true because the presenter knows nothing of the decline. The late continue still
    // reaches the prompt, which must ignore it.
    EXPECT_TRUE(presenter->answerOpen(1));
    EXPECT_FALSE(server->getSavedCert());
}

TEST_F(TrustPromptTest, ADeclineBeforeThePromptIsRegisteredStillDeclinesItAndNothingIsShown)
{
    const TrustChallengePtr challenge = makeChallenge();
    // A raw pointer, since the watchdog is stored in the context: capturing a shared pointer there
    // would make the context own itself. The challenge keeps it alive for the whole test.
    TrustChallengeContext* const context = challenge->context().get();
    // The connection's teardown lands between the watchdog's suspension and
    // the prompt's registration.
    int suspensions = 0;
    // Called from within evaluate(), when there is no registered prompt to decline yet. The
    // context therefore has to remember the decline and apply it when the prompt registers.
    context->setWatchdog([context, &suspensions] {
        ++suspensions;
        context->declineOpenPrompt();
    });
    auto prompt = boost::make_shared<RequestIOS2TrustPrompt>(challenge, server, chain(true), SSLCertSummary::SelfSigned);
    const boost::weak_ptr<RequestIOS2TrustPrompt> weakPrompt = prompt;
    prompt->evaluate();
    prompt.reset();
    EXPECT_EQ(suspensions, 1);
    // No pumping has happened since evaluate(), so the refusal must have come from within that
    // call.
    ASSERT_TRUE(challenge->isAnswered());
    EXPECT_FALSE(challenge->waitForAnswer());
    EXPECT_EQ(challenge->reason(), "cancelled");

    // It stays declined: a later prompt on the same connection is refused
    // at once too.
    const auto later = boost::make_shared<TrustChallenge>(challenge->context());
    // Removes the hook so that the next refusal can come only from the decline the context
    // remembers, not from a second call of the hook.
    context->setWatchdog({});
    boost::make_shared<RequestIOS2TrustPrompt>(later, server, chain(true), SSLCertSummary::SelfSigned)->evaluate();
    ASSERT_TRUE(later->isAnswered());
    EXPECT_FALSE(later->waitForAnswer());

    // The UI thread runs its tasks in order: by the marker the shows posted
    // before it have run, and neither reached the presenter.
    bool marker = false;
    WorkQueue::sharedInstance().performOnUIThread([&marker] { marker = true; });
    ASSERT_TRUE(pumpMainLoopUntil([&] { return marker; }));
    EXPECT_TRUE(presenter->shown().empty());
    EXPECT_EQ(presenter->openPrompts(), 0u);
    // Checked after the marker because a task still in the queue could hold the prompt. Once it
    // has run, a refused prompt must have let go of itself.
    EXPECT_TRUE(weakPrompt.expired());
    EXPECT_FALSE(server->getSavedCert());
}

// Two connections meeting the same leaf share one prompt; when the one that
// asked goes away, the other still waits for the answer, which is then its
// own. A different leaf asks a question of its own.
TEST_F(TrustPromptTest, ConnectionsMeetingTheSameLeafShareOnePromptUntilTheLastOfThemGoes)
{
    const TrustChallengePtr first = makeChallenge();
    const TrustChallengePtr second = makeChallenge();
    const TrustChallengePtr other = makeChallenge();
    // The first two prompts get chains from separate calls, so they can be recognised as the same
    // question only by content, not by object.
    boost::make_shared<RequestIOS2CertChangePrompt>(first, server, chain(false), SSLCertSummary::Untrusted)->evaluate();
    boost::make_shared<RequestIOS2CertChangePrompt>(second, server, chain(false), SSLCertSummary::Untrusted)->evaluate();
    auto otherChain = chain(false);
    // The third chain differs in the leaf's fingerprint alone; names, issuer and signer are equal.
    // That must be enough for a prompt of its own.
    otherChain->getLeaf()->setFingerprint("EE FF");
    boost::make_shared<RequestIOS2CertChangePrompt>(other, server, otherChain, SSLCertSummary::Untrusted)->evaluate();
    // Three evaluations, two open prompts: one for "AA BB" and one for "EE FF".
    ASSERT_TRUE(pumpMainLoopUntil([&] { return presenter->openPrompts() == 2; }));
    EXPECT_TRUE(first->wasPrompted());
    // The second connection counts as prompted even though it only joined the first one's prompt.
    EXPECT_TRUE(second->wasPrompted());

    first->context()->declineOpenPrompt();
    EXPECT_FALSE(first->waitForAnswer());
    EXPECT_FALSE(second->isAnswered());

    // The oldest open prompt is answered, which is the shared one because it was evaluated first.
    // The "EE FF" prompt stays open.
    EXPECT_TRUE(presenter->answerOpen(TrustPromptPresenter::ContinueButton));
    EXPECT_TRUE(second->waitForAnswer());
    EXPECT_FALSE(other->isAnswered());
    ASSERT_TRUE(server->getSavedCert());
    EXPECT_EQ(server->getSavedCert()->getFingerprint(), "AA BB");

    // Saved now: the same leaf is accepted without a question.
    const TrustChallengePtr later = makeChallenge();
    boost::make_shared<RequestIOS2CertChangePrompt>(later, server, chain(false), SSLCertSummary::Untrusted)->evaluate();
    EXPECT_TRUE(later->waitForAnswer());
    // Still two: the later connection added none. This also catches a third prompt that might have
    // been shown after the wait above stopped at two.
    EXPECT_EQ(presenter->shown().size(), 2u);

    // The last one waiting on a prompt going away closes it.
    other->context()->declineOpenPrompt();
    EXPECT_FALSE(other->waitForAnswer());
    EXPECT_TRUE(presenter->answerOpen(TrustPromptPresenter::ContinueButton));
    // Had the late continue counted, the saved fingerprint would now be "EE FF".
    EXPECT_EQ(server->getSavedCert()->getFingerprint(), "AA BB");
}

// The caller owns the returned name and must release it with X509_NAME_free. The two -1 arguments
// let OpenSSL measure the value as a C string and append the entry at the end. The last argument
// is 0 to open a new RDN, or -1 to add the entry to the previous one.
X509_NAME* makeName(const std::vector<SubjectEntry>& entries)
{
    X509_NAME* name = X509_NAME_new();
    for (const SubjectEntry& entry : entries)
        X509_NAME_add_entry_by_txt(name, entry.type.c_str(), MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(entry.value.c_str()), -1, -1,
                                   entry.sameRdnAsPrevious ? -1 : 0);
    return name;
}

TEST(DistinguishedNameText, FixedOrderSingleValuedRdnsAndTheLastValueOfAType)
{
    struct Case {
        std::vector<SubjectEntry> entries;
        std::string expected;
    };
    // The output order is fixed whatever the input order: C, O, CN comes out as CN, O, C. A part
    // other than CN brings its own comma, so a name without CN starts with one, as in
    // ",O=Org,C=DE". CN "a" and O "b" share one RDN and are both dropped, leaving ",C=DE". Of two
    // OU values the last wins. Types that aren't printed, such as emailAddress, leave no comma
    // either.
    const std::vector<Case> cases{
        {{{"CN", "files.test"}, {"L", "Berlin"}, {"O", "Loopback Test"}, {"OU", "QA"}, {"C", "DE"}},
         "CN=files.test,L=Berlin,O=Loopback Test,OU=QA,C=DE"},
        {{{"C", "DE"}, {"O", "Org"}, {"CN", "host"}}, "CN=host,O=Org,C=DE"},
        {{{"L", "Berlin"}, {"OU", "QA"}}, ",L=Berlin,OU=QA"},
        {{{"O", "Org"}, {"C", "DE"}}, ",O=Org,C=DE"},
        {{{"OU", "first"}, {"OU", "second"}}, ",OU=second"},
        {{{"CN", "a"}, {"O", "b", true}, {"C", "DE"}}, ",C=DE"},
        {{{"street", "Main Street 1"}, {"ST", "Bavaria"}}, ",ST=Bavaria,STREET=Main Street 1"},
        {{{"emailAddress", "a@b.example"}, {"serialNumber", "42"}}, ""},
        {{{"CN", "M\xc3\xbcller"}}, "CN=M\xc3\xbcller"},
        {{}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        X509_NAME* name = makeName(c.entries);
        // A non-fatal check, so a mismatch still reaches the release of the name below.
        EXPECT_EQ(getDNFromParsedCert(name), c.expected);
        X509_NAME_free(name);
    }
    // A null name is valid input and gives an empty text.
    EXPECT_EQ(getDNFromParsedCert(nullptr), "");
}

} // namespace
