// The server-trust decision of RequestIOS2Delegate, run inside the TLS
// handshake for the HTTP transport and the web socket alike.
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/RequestIOS2Delegate.h"

#include "Keldar/Server/SSLCertSummary.h"
#include "Keldar/Server/SSLValidationInfo.h"
#include "Keldar/Server/Server.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/DataPaths.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/DemoCertPins.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/RequestIOS2CertChangePrompt.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/RequestIOS2DelegateTrust.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/RequestIOS2TrustPrompt.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/TrustChallenge.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/TrustChallengeContext.h"
#include "Ostrum/Debug/Channel.h"

#include <boost/filesystem/operations.hpp>
#include <boost/format.hpp>
#include <boost/make_shared.hpp>

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>
#include <tuple>

namespace {

const char* const kTrustDecisionChannel = "RequestIOS2";
const char* const kTrustNamesChannel = "RequestIOS2Delegate";
const char* const kEvaluationFailedText = "Could not evaluate security chain for";
const char* const kNoServerText = "No server information available on file";
const char* const kCa1FileName = "ca1.der";
const char* const kCa1Label = "Velmor CA";

// The anchor file that stands in for the system's anchors in tests.
std::mutex trustAnchorMutex;
// Empty selects the system's default anchors. Guarded by trustAnchorMutex, as handshakes on other
// threads read it.
std::string trustAnchorFile;

// The platform's trust-result codes the decision goes by.
enum TrustEvaluationResult : int {
    // The decision uses the names; a number shows up only in the log line of refuseBadResult(),
    // which prints 6.
    Proceed = 1,
    RecoverableTrustFailure = 5,
    FatalTrustFailure = 6,
};

// OpenSSL's verdicts that a user (or the application's CA) may overrule.
TrustEvaluationResult trustResultFor(int error)
{
    // Recoverable leads to the second evaluation and perhaps to a prompt, fatal to a refusal
    // without a question. An expired certificate is recoverable, a revoked one falls to the
    // default. Any verdict added to this list becomes one that a user may accept.
    switch (error) {
    case X509_V_OK:
        return Proceed;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_CERT_NOT_YET_VALID:
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return RecoverableTrustFailure;
    default:
        return FatalTrustFailure;
    }
}

// The anchors of evaluations: building a store parses the system's whole
// bundle (tens of milliseconds), so one store per anchor source and extra
// anchor is kept and shared; a verification only reads its store. A test
// anchor file is known by its name and contents, so a file written anew
// gets a store of its own. Returns a new reference, or null.
X509_STORE* sharedAnchorStore(const std::string& anchors, X509* extraAnchor)
{
    using StoreKey = std::tuple<std::string, std::string, X509*>;
    static std::mutex storesMutex;
    // Kept for the process: handshakes may run until its very end.
    static auto* stores = new std::map<StoreKey, X509_STORE*>();
    // extraAnchor counts by address. That works because applicationCaCertificate() returns the
    // same object for the whole process; a copy parsed anew for each call would add a store each
    // time. Without a test anchor file the map holds at most two entries, one without the extra
    // anchor and one with it.
    StoreKey key{anchors, std::string(), extraAnchor};
    if (!anchors.empty()) {
        std::ifstream file(anchors, std::ios::binary);
        std::get<1>(key).assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    // Held from the lookup through the load, so two handshakes in need of the same store do not
    // both parse the bundle.
    std::lock_guard<std::mutex> lock(storesMutex);
    const auto found = stores->find(key);
    if (found != stores->end()) {
        // One reference for the caller on top of the map's own; the caller has to free it.
        X509_STORE_up_ref(found->second);
        return found->second;
    }
    X509_STORE* store = X509_STORE_new();
    // Stops at the first step that fails. X509_STORE_add_cert() takes a reference of its own, so
    // extraAnchor stays the caller's.
    const bool loaded = store
        && (anchors.empty() ? X509_STORE_set_default_paths(store) == 1
                            : X509_STORE_load_file(store, anchors.c_str()) == 1)
        && (!extraAnchor || X509_STORE_add_cert(store, extraAnchor) == 1);
    // A failed load is not remembered, so the next handshake tries again. X509_STORE_free()
    // accepts null.
    if (!loaded) {
        X509_STORE_free(store);
        return nullptr;
    }
    // Test runs write many anchor files; stores in use keep their own
    // references.
    if (stores->size() >= 16) {
        // With 16 stores kept, the next new one empties the map and goes in alone. Only the map's
        // references are given back here; a store in a running evaluation lives on until that
        // evaluation ends.
        for (const auto& entry : *stores)
            X509_STORE_free(entry.second);
        stores->clear();
    }
    // The reference from X509_STORE_new() now belongs to the map, and the one added next is the
    // caller's.
    stores->emplace(key, store);
    X509_STORE_up_ref(store);
    return store;
}

// One verification of the handshake's chain. The context points into the
// store, so it holds a reference to it until both go.
struct TrustEvaluation {
    X509_STORE* store = nullptr;
    X509_STORE_CTX* context = X509_STORE_CTX_new();
    // Until a verdict is in, this is a value that trustResultFor() rates as fatal.
    int error = X509_V_ERR_UNSPECIFIED;

    TrustEvaluation() = default;
    // The struct owns two raw OpenSSL objects, and a copy would free them a second time.
    TrustEvaluation(const TrustEvaluation&) = delete;
    TrustEvaluation& operator=(const TrustEvaluation&) = delete;
    ~TrustEvaluation()
    {
        // The context goes before the store it points into. Both calls accept null, which covers
        // an evaluation that stopped half-way.
        X509_STORE_CTX_free(context);
        X509_STORE_free(store);
    }
};

// The system's anchors (or the test anchors), plus the extra anchor when
// given; the peer's chain as untrusted, purpose TLS server, the host or IP
// literal checked. False when the evaluation could not run.
bool evaluateChain(X509_STORE_CTX* handshake, const std::string& host, X509* extraAnchor, TrustEvaluation& evaluation)
{
    // The get0 calls only lend: leaf and untrusted belong to the handshake's context and are not
    // freed here.
    X509* leaf = X509_STORE_CTX_get0_cert(handshake);
    STACK_OF(X509)* untrusted = X509_STORE_CTX_get0_untrusted(handshake);
    std::string anchors;
    {
        // Copies the name, so this lock is not held while a store loads.
        std::lock_guard<std::mutex> lock(trustAnchorMutex);
        anchors = trustAnchorFile;
    }
    // Kept in evaluation before anything is checked, so its destructor gives the reference back on
    // every return.
    evaluation.store = sharedAnchorStore(anchors, extraAnchor);
    if (!evaluation.store || !evaluation.context || !leaf
        || X509_STORE_CTX_init(evaluation.context, evaluation.store, leaf, untrusted) != 1)
        return false;
    X509_STORE_CTX_set_purpose(evaluation.context, X509_PURPOSE_SSL_SERVER);
    X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(evaluation.context);
    // A wildcard has to stand for a whole label: *.host.test may match, w*.host.test may not.
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    // An IP literal is matched against the certificate's IP addresses.
    const bool named = !host.empty()
        && (X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) == 1
            || X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size()) == 1);
    // An empty or unusable host counts as a mismatch, and the verification does not run. No chain
    // is built then, so createValidationInfo() returns null and the decision ends in
    // refuseUnevaluated() and not in a prompt.
    if (!named) {
        evaluation.error = X509_V_ERR_HOSTNAME_MISMATCH;
        return true;
    }
    // 1 means a good chain and 0 a verdict against it; a negative value means the check could not
    // run and must not pass for a verdict.
    const int verified = X509_verify_cert(evaluation.context);
    if (verified < 0)
        return false;
    evaluation.error = verified == 1 ? X509_V_OK : X509_STORE_CTX_get_error(evaluation.context);
    return true;
}

// The application's CA certificate, read at most once per process; null
// when it is missing or unreadable.
X509* applicationCaCertificate()
{
    static std::once_flag once;
    static X509* certificate = nullptr;
    // A failed attempt counts as done too: a missing file leaves certificate null for the life of
    // the process. decideTrust() then runs its second evaluation without an extra anchor.
    std::call_once(once, [] {
        const boost::filesystem::path file = DataPaths::getBundlePath() / kCa1FileName;
        boost::system::error_code error;
        if (!boost::filesystem::is_regular_file(file, error)) {
            ZYR_ERROR(kTrustDecisionChannel, "Could not find the file to load the {0} certificate", kCa1Label);
            return;
        }
        std::ifstream in(file.string(), std::ios::binary);
        const std::string der((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // d2i_X509() moves the pointer it is given, hence the separate variable. Bytes that do not
        // parse give null.
        const unsigned char* data = reinterpret_cast<const unsigned char*>(der.data());
        certificate = d2i_X509(nullptr, &data, static_cast<long>(der.size()));
        if (!certificate)
            ZYR_ERROR(kTrustDecisionChannel, "Could not load the {0} certificate from the data of {1}", kCa1Label,
                      file.string());
    });
    return certificate;
}

// Copies by the length OpenSSL returns and not up to a terminator, so a value with a zero byte
// inside is not cut to a shorter name. OpenSSL allocates the buffer, which is freed here after the
// copy; a failed conversion gives an empty string.
std::string asn1Utf8Text(const ASN1_STRING* value)
{
    unsigned char* text = nullptr;
    const int length = ASN1_STRING_to_UTF8(&text, value);
    if (length < 0)
        return {};
    std::string result(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
    OPENSSL_free(text);
    return result;
}

// The one-line name of a certificate: its CN, else its first RDN's value.
std::string certificateName(X509* certificate)
{
    const X509_NAME* subject = X509_get_subject_name(certificate);
    // The empty result makes createValidationInfo() pass over this certificate.
    if (!subject || X509_NAME_entry_count(subject) == 0)
        return {};
    // Starting from -1 searches from the first entry. With the entries C, O, CN the result is 2;
    // with only C and O it is negative, and entry 0, the C value, becomes the name.
    const int commonName = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
    const X509_NAME_ENTRY* entry = X509_NAME_get_entry(subject, commonName >= 0 ? commonName : 0);
    return entry ? asn1Utf8Text(X509_NAME_ENTRY_get_data(entry)) : std::string();
}

// Given a null output pointer, i2d_X509() allocates the buffer itself, and it has to be released
// with OPENSSL_free(). A failed encoding gives an empty string.
std::string certificateDer(X509* certificate)
{
    unsigned char* data = nullptr;
    const int length = i2d_X509(certificate, &data);
    if (length <= 0)
        return {};
    std::string der(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
    OPENSSL_free(data);
    return der;
}

// SHA-1 of the DER bytes as upper-case hex pairs with a blank between them: the bytes 10, 255 and
// 3 read "0A FF 03", and the full 20 bytes take 59 characters. Empty when the digest fails.
std::string fingerprintOf(const std::string& der)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(der.data(), der.size(), digest, &length, EVP_sha1(), nullptr) != 1)
        return {};
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X", digest[i]);
        if (!text.empty())
            text += ' ';
        text += hex;
    }
    return text;
}

// Readable forms for log lines and the restricted-rules reason.
std::string summaryText(const SSLCertSummary& summary)
{
    return fmt::format("SSLCertSummary({0}, {1}, trust type {2})", summary.getName(), summary.getFingerprint(),
                       static_cast<int>(summary.getTrustType()));
}

std::string infoText(const SSLValidationInfoPtr& info)
{
    // refuseBadResult() logs whatever info it got, and that is null when the chain had no readable
    // leaf.
    if (!info)
        return "no validation info";
    return fmt::format("SSLValidationInfo({0}, {1} signer(s))", summaryText(*info->getLeaf()),
                       info->getSigners().size());
}

// The refusals made without a prompt all pass through here. The reason travels on with the
// challenge: didReceiveAuthenticationChallenge() puts it into the context, and for an HTTP
// exchange postClose() makes it the request's error message if there is none yet.
void refuseChallenge(const TrustChallengePtr& challenge, const std::string& reason)
{
    ZYR_WARN(kTrustDecisionChannel, "{0} manualCancelAuthenticationChallenge", challenge->context()->description());
    challenge->cancel(reason);
}

// For the cases with nothing to judge by: the evaluation did not run, the chain gave no validation
// info, or the decision threw.
void refuseUnevaluated(const TrustChallengePtr& challenge)
{
    const std::string description = challenge->context()->description();
    ZYR_ERROR(kTrustDecisionChannel, "{0} {1}", kEvaluationFailedText, description);
    refuseChallenge(challenge, std::string(kEvaluationFailedText) + " " + description);
}

void refuseServerGone(const TrustChallengePtr& challenge)
{
    ZYR_WARN(kTrustDecisionChannel, "Ignoring SSL validation of {0} because the Server is now gone",
             challenge->context()->description());
    refuseChallenge(challenge, kNoServerText);
}

// The common start of every path: the server, or a refusal without one.
ServerPtr serverFor(const TrustChallengePtr& challenge)
{
    // On null the challenge has been refused already, so a caller just returns and must not answer
    // again.
    ServerPtr server = challenge->context()->getServer();
    if (!server) {
        refuseServerGone(challenge);
    }
    return server;
}

// A server without a policy yet gets the stricter answer.
bool isRestricted(const ServerPtr& server)
{
    const SecurityPolicyConstPtr policy = server->getSecurityPolicy();
    return !policy || policy->getRestrictedSSLSecurityPolicy();
}

void acceptChallenge(const TrustChallengePtr& challenge)
{
    challenge->useCredential();
}

// Answers first and saves afterwards. The server gets a clone, so later changes to the leaf in the
// validation info do not reach the saved summary.
void acceptAndSave(const TrustChallengePtr& challenge, const ServerPtr& server, const SSLCertSummary& leaf)
{
    acceptChallenge(challenge);
    server->saveCert(boost::make_shared<SSLCertSummary>(leaf.clone()));
}

void promptForTrust(const TrustChallengePtr& challenge, const ServerPtr& server, const SSLValidationInfoPtr& info,
                    SSLCertSummary::TrustType trustType)
{
    ZYR_DEBUG(kTrustDecisionChannel, "Prompting the user for trust for {0}", challenge->context()->description());
    // From here the answer is up to the prompt. The callers return without one, and
    // didReceiveAuthenticationChallenge() waits for it.
    boost::make_shared<RequestIOS2TrustPrompt>(challenge, server, info, trustType)->evaluate();
}

void promptForChange(const TrustChallengePtr& challenge, const ServerPtr& server, const SSLValidationInfoPtr& info)
{
    ZYR_DEBUG(kTrustDecisionChannel, "Prompting the user with certificate change for {0}",
              challenge->context()->description());
    // followTrustPath() has just set the leaf's type to that of its row, so the prompt words its
    // text by that type and saves it.
    boost::make_shared<RequestIOS2CertChangePrompt>(challenge, server, info, info->getLeaf()->getTrustType())
        ->evaluate();
}

void refuseRestrictedChange(const TrustChallengePtr& challenge, const ServerPtr& server, const SSLCertSummary& leaf,
                            const SSLCertSummary& saved)
{
    const std::string reason
        = (boost::format("%1%: Will not change to %2% from %3% under restricted SSL rules for %4%")
           % challenge->context()->description() % summaryText(leaf) % summaryText(saved) % fmt::format("{0}", *server))
              .str();
    ZYR_WARN(kTrustDecisionChannel, "{0}", reason);
    refuseChallenge(challenge, reason);
}

// One row of the path table: the leaf's trust type, and what happens on
// first contact and on a changed certificate under each policy. An
// unchanged certificate is always accepted without saving.
enum class TrustStep { AcceptAndSave, PromptForTrust, PromptForChange, Refuse };

struct TrustPathRow {
    SSLCertSummary::TrustType trustType;
    TrustStep firstContact;
    TrustStep changedRestricted;
    TrustStep changedUnrestricted;
};

// Looks at three cases in order: the saved certificate again, none saved, a changed one. A
// self-signed leaf that differs from the saved one is refused under the restricted policy and
// prompted for otherwise; with nothing saved it is prompted for in both cases.
void followTrustPath(const TrustChallengePtr& challenge, const SSLValidationInfoPtr& info, const TrustPathRow& row)
{
    const ServerPtr server = serverFor(challenge);
    if (!server)
        return;
    const SSLCertSummaryPtr& leaf = info->getLeaf();
    // Has to come before the steps, because the saved clone and the change prompt both take the
    // type from the leaf.
    leaf->setTrustType(row.trustType);
    const SSLCertSummaryPtr saved = server->getSavedCert();
    // Applies to self-signed and untrusted leaves as well: once saved, they pass without another
    // prompt until they change.
    if (saved && *leaf == *saved) {
        acceptChallenge(challenge);
        return;
    }
    // The policy is read only for a changed certificate.
    const TrustStep step = !saved ? row.firstContact
        : isRestricted(server)     ? row.changedRestricted
                                   : row.changedUnrestricted;
    switch (step) {
    case TrustStep::AcceptAndSave:
        acceptAndSave(challenge, server, *leaf);
        break;
    case TrustStep::PromptForTrust:
        promptForTrust(challenge, server, info, row.trustType);
        break;
    case TrustStep::PromptForChange:
        promptForChange(challenge, server, info);
        break;
    case TrustStep::Refuse:
        // Needs a saved certificate. The rows below use Refuse only for changed certificates; as a
        // firstContact step it would dereference a null saved here.
        refuseRestrictedChange(challenge, server, *leaf, *saved);
        break;
    }
}

// OpenSSL calls this when an SSL_CTX is freed. It drops the reference that kept the challenge
// context alive for that SSL_CTX; one without a slot passes null, which delete ignores.
void freeTrustContextSlot(void*, void* slot, CRYPTO_EX_DATA*, int, long, void*)
{
    delete static_cast<TrustChallengeContextPtr*>(slot);
}

int trustContextIndex()
{
    // One index for the whole process, taken on first use; the static initialisation happens once
    // even when several threads arrive together.
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, freeTrustContextSlot);
    return index;
}

// slot is the pointer registered with the callback. The SSL_CTX owns it through its ex data, so it
// is there for as long as a handshake can call this.
int trustVerifyThunk(X509_STORE_CTX* trust, void* slot)
{
    return RequestIOS2Delegate::didReceiveAuthenticationChallenge(trust, *static_cast<TrustChallengeContextPtr*>(slot));
}

// One evaluation and the validation info read from it; false, with the
// challenge refused, when the evaluation could not run.
bool evaluateAndRead(const TrustChallengePtr& challenge, X509_STORE_CTX* trust, X509* extraAnchor,
                     TrustEvaluation& evaluation, SSLValidationInfoPtr& info)
{
    bool evaluated = false;
    {
        // Handshakes on several threads share an anchor store and its
        // certificates, whose caches OpenSSL fills while it verifies and
        // reads a chain: the evaluations take turns (well under a
        // millisecond each, beside the handshake's own work).
        static std::mutex evaluationMutex;
        // Covers the reading of the chain as well, since that touches the shared certificates. It
        // is released before any refusal or prompt, so a user who takes time to answer does not
        // hold up other evaluations.
        std::lock_guard<std::mutex> lock(evaluationMutex);
        evaluated = evaluateChain(trust, challenge->context()->peerHost(), extraAnchor, evaluation);
        // May come out null although the evaluation ran, and the callers test for that. The second
        // evaluation replaces the info of the first, so the later paths see the chain that was
        // built last.
        if (evaluated)
            info = createValidationInfo(evaluation.context);
    }
    if (!evaluated) {
        refuseUnevaluated(challenge);
        return false;
    }
    return true;
}

using TrustPath = void (*)(const TrustChallengePtr&, const SSLValidationInfoPtr&);

void continueTrusted(const TrustChallengePtr& challenge, const SSLValidationInfoPtr& info, TrustPath path)
{
    ZYR_DEBUG(kTrustDecisionChannel, "Continuing with trusted certificate for {0}", challenge->context()->description());
    // Without a validation info nothing can be compared or saved, and no
    // later event would answer: refuse at once.
    if (info)
        path(challenge, info);
    else
        refuseUnevaluated(challenge);
}

void continueUntrusted(const TrustChallengePtr& challenge, const SSLValidationInfoPtr& info)
{
    ZYR_DEBUG(kTrustDecisionChannel, "Untrusted certificate for {0}", challenge->context()->description());
    // The order matters. A pinned certificate has to be looked for first, or it would be prompted
    // for as self-signed or untrusted. testDemoCertForChallenge() also returns true after refusing
    // because the server is gone, so nothing may answer after it.
    if (!info)
        refuseUnevaluated(challenge);
    else if (RequestIOS2Delegate::testDemoCertForChallenge(challenge, info))
        return;
    else if (info->selfSigned())
        RequestIOS2Delegate::selfSignedCertChallenge(challenge, info);
    else
        RequestIOS2Delegate::untrustedCertChallenge(challenge, info);
}

void refuseBadResult(const TrustChallengePtr& challenge, int error, const SSLValidationInfoPtr& info)
{
    // The refusal that follows carries the no-server text, so OpenSSL's verdict can be read only
    // in this log line.
    ZYR_WARN(kTrustDecisionChannel, "Bad trust evaluation result {0} for {1} with {2}",
             fmt::format("{0} ({1})", static_cast<int>(FatalTrustFailure), X509_verify_cert_error_string(error)),
             challenge->context()->description(), infoText(info));
    RequestIOS2Delegate::invalidCertChallenge(challenge);
}

// The entry decision's steps; each ends with the challenge answered or
// held by a prompt.
void decideTrust(const TrustChallengePtr& challenge, X509_STORE_CTX* trust)
{
    SSLValidationInfoPtr info;
    // Two evaluations tell the sources of trust apart. With the application's CA among the anchors
    // from the start, its certificates and those under the system's roots would both give Proceed,
    // yet the two follow different rows once a certificate changes.
    TrustEvaluation firstEvaluation;
    if (!evaluateAndRead(challenge, trust, nullptr, firstEvaluation, info))
        return;
    switch (trustResultFor(firstEvaluation.error)) {
    case Proceed:
        continueTrusted(challenge, info, &RequestIOS2Delegate::trustedRootOrEnterpriseCertChallenge);
        return;
    case RecoverableTrustFailure:
        break;
    // A fatal verdict ends here; an extra anchor is not tried for it.
    default:
        refuseBadResult(challenge, firstEvaluation.error, info);
        return;
    }

    // A leaf issued by the application's CA fails the first evaluation for want of an issuer and
    // passes this one, which leads to velmorCACertChallenge(). An expired leaf under a system root
    // fails both with X509_V_ERR_CERT_HAS_EXPIRED and goes on as untrusted.
    TrustEvaluation secondEvaluation;
    if (!evaluateAndRead(challenge, trust, applicationCaCertificate(), secondEvaluation, info))
        return;
    switch (trustResultFor(secondEvaluation.error)) {
    case Proceed:
        continueTrusted(challenge, info, &RequestIOS2Delegate::velmorCACertChallenge);
        return;
    case RecoverableTrustFailure:
        continueUntrusted(challenge, info);
        return;
    default:
        refuseBadResult(challenge, secondEvaluation.error, info);
        return;
    }
}

} // namespace

// Takes effect with the next evaluation, as evaluateChain() copies the name each time; one that is
// already past that point keeps its store.
void RequestIOS2Delegate::setTestAnchorFile(const boost::filesystem::path& pemFile)
{
    std::lock_guard<std::mutex> lock(trustAnchorMutex);
    trustAnchorFile = pemFile.string();
}

// Ties the context to the SSL_CTX through a shared pointer on the heap, which keeps it alive for
// the handshake whatever the caller does with its own reference. To be called before a handshake
// starts on the SSL_CTX; a repeated call replaces the earlier context.
void installServerTrustDecision(ssl_ctx_st* sslContext, const TrustChallengeContextPtr& context)
{
    auto* slot = new TrustChallengeContextPtr(context);
    auto* earlier = static_cast<TrustChallengeContextPtr*>(SSL_CTX_get_ex_data(sslContext, trustContextIndex()));
    // The new slot goes in before the earlier one is deleted, so the ex data does not point at
    // freed memory and freeTrustContextSlot() later deletes only the current slot.
    SSL_CTX_set_ex_data(sslContext, trustContextIndex(), slot);
    delete earlier;
    SSL_CTX_set_cert_verify_callback(sslContext, trustVerifyThunk, slot);
}

int RequestIOS2Delegate::didReceiveAuthenticationChallenge(x509_store_ctx_st* trust,
                                                           const boost::shared_ptr<TrustChallengeContext>& context)
{
    // A context can see more than one handshake. A reason left over from an earlier refusal would
    // make perform() report a later, unrelated failure as a trust refusal.
    context->setRefusalReason({});
    const auto challenge = boost::make_shared<TrustChallenge>(context);
    // An exception must not unwind into OpenSSL's C code. The refusal in the handler also gives
    // waitForAnswer() something to return.
    try {
        decideTrust(challenge, trust);
    } catch (...) {
        ZYR_LOG_EXCEPTION(kTrustDecisionChannel, fmt::format("Unexpected error deciding on the certificate of {0}",
                                                             context->description()));
        refuseUnevaluated(challenge);
    }
    // Every path answers or prompts; the answer may take the user's time.
    const bool accepted = challenge->waitForAnswer();
    // A challenge settled without a prompt has nothing to resume.
    if (challenge->wasPrompted())
        context->resumeWatchdog();
    if (accepted) {
        // OpenSSL keeps this value as the connection's verify result, so returning 1 alone could
        // leave an error behind on an accepted connection.
        X509_STORE_CTX_set_error(trust, X509_V_OK);
        return 1;
    }
    context->setRefusalReason(challenge->reason());
    // Marks the failure as the application's own decision in place of whatever code the context
    // held.
    X509_STORE_CTX_set_error(trust, X509_V_ERR_APPLICATION_VERIFICATION);
    return 0;
}

// Without the restricted policy, a leaf that the system trusts replaces the saved one without a
// question, as after a renewal. Under the restricted policy the user is asked first.
void RequestIOS2Delegate::trustedRootOrEnterpriseCertChallenge(const ChallengePtr& challenge,
                                                               const ValidationInfoPtr& info)
{
    followTrustPath(challenge, info,
                    {SSLCertSummary::TrustedRootOrEnterprise, TrustStep::AcceptAndSave, TrustStep::PromptForChange,
                     TrustStep::AcceptAndSave});
}

// Differs from the system-trusted path in one step: an unrestricted change prompts here and is not
// saved at once.
void RequestIOS2Delegate::velmorCACertChallenge(const ChallengePtr& challenge, const ValidationInfoPtr& info)
{
    followTrustPath(challenge, info,
                    {SSLCertSummary::VelmorCA, TrustStep::AcceptAndSave, TrustStep::PromptForChange,
                     TrustStep::PromptForChange});
}

// First contact prompts whatever the policy, which is not read at that point. A restricted change
// is refused without asking.
void RequestIOS2Delegate::selfSignedCertChallenge(const ChallengePtr& challenge, const ValidationInfoPtr& info)
{
    followTrustPath(challenge, info,
                    {SSLCertSummary::SelfSigned, TrustStep::PromptForTrust, TrustStep::Refuse,
                     TrustStep::PromptForChange});
}

// Takes the same steps as a self-signed leaf, but under another type, and that shows in the change
// prompt: its first line speaks of an untrusted certificate only for Untrusted.
void RequestIOS2Delegate::untrustedCertChallenge(const ChallengePtr& challenge, const ValidationInfoPtr& info)
{
    followTrustPath(challenge, info,
                    {SSLCertSummary::Untrusted, TrustStep::PromptForTrust, TrustStep::Refuse,
                     TrustStep::PromptForChange});
}

void RequestIOS2Delegate::invalidCertChallenge(const ChallengePtr& challenge)
{
    // The same refusal with a server as without one, by design of the path.
    refuseServerGone(challenge);
}

// Runs before the saved certificate and the policy are read, so a pin that matches the leaf and
// the host settles the challenge by itself. False means that nothing was answered, and the caller
// goes on with the usual paths.
bool RequestIOS2Delegate::testDemoCertForChallenge(const ChallengePtr& challenge, const ValidationInfoPtr& info)
{
    const ServerPtr server = serverFor(challenge);
    if (!server)
        return true;
    if (!info || !info->getLeaf())
        return false;
    const SSLCertSummaryPtr& leaf = info->getLeaf();
    if (!DemoCertPins::sharedInstance().match(*leaf, challenge->context()->peerHost()))
        return false;
    ZYR_DEBUG(kTrustDecisionChannel, "Accepting DEMO_CERT certificate {0}", summaryText(*leaf));
    // followTrustPath() had no part in this, so the leaf is saved with the Untrusted type from
    // createValidationInfo().
    acceptAndSave(challenge, server, *leaf);
    return true;
}

// Position 0 of the chain is the leaf, and the signers follow. If the leaf has no name or no DER,
// info stays null, the signers are passed over too and the caller gets null, which ends in a
// refusal. An unreadable signer is merely left out, so the count of signers can be lower than the
// chain suggests.
boost::shared_ptr<SSLValidationInfo> createValidationInfo(x509_store_ctx_st* evaluated)
{
    // get1 returns a chain with references of its own, given back by sk_X509_pop_free() at the
    // end.
    STACK_OF(X509)* chain = X509_STORE_CTX_get1_chain(evaluated);
    if (!chain)
        return {};
    SSLValidationInfoPtr info;
    const int count = sk_X509_num(chain);
    for (int position = 0; position < count; ++position) {
        X509* certificate = sk_X509_value(chain, position);
        if (!certificate)
            continue;
        const std::string name = certificateName(certificate);
        const std::string der = certificateDer(certificate);
        if (name.empty() || der.empty())
            continue;
        // The Untrusted type is a starting value, which followTrustPath() overwrites on the leaf.
        auto summary = boost::make_shared<SSLCertSummary>(name, fingerprintOf(der),
                                                          getDNFromParsedCert(X509_get_issuer_name(certificate)),
                                                          getDNFromParsedCert(X509_get_subject_name(certificate)),
                                                          SSLCertSummary::Untrusted);
        if (position == 0)
            info = boost::make_shared<SSLValidationInfo>(summary);
        else if (info)
            info->addSigner(summary);
    }
    sk_X509_pop_free(chain, X509_free);
    return info;
}

// Writes the attributes in the order of kOrder and not in that of the certificate: C=DE, O=Org,
// CN=host becomes "CN=host,O=Org,C=DE". Attributes outside that list do not appear.
std::string getDNFromParsedCert(const X509_name_st* name)
{
    if (!name) {
        ZYR_ERROR(kTrustNamesChannel, "Certificate in a format we don't understand: {0}", "no name");
        return {};
    }
    // Entries per RDN, to leave out the multi-valued ones.
    std::map<int, int> entriesPerRdn;
    // Entries of the same RDN share one set number. If CN and OU sit in one RDN, its count is 2
    // and neither gets into the text.
    const int count = X509_NAME_entry_count(name);
    for (int i = 0; i < count; ++i)
        ++entriesPerRdn[X509_NAME_ENTRY_set(X509_NAME_get_entry(name, i))];

    static const std::array<std::pair<int, const char*>, 7> kOrder{{{NID_commonName, "CN"},
                                                                    {NID_localityName, "L"},
                                                                    {NID_stateOrProvinceName, "ST"},
                                                                    {NID_organizationName, "O"},
                                                                    {NID_organizationalUnitName, "OU"},
                                                                    {NID_countryName, "C"},
                                                                    {NID_streetAddress, "STREET"}}};
    std::map<int, std::string> values;
    for (int i = 0; i < count; ++i) {
        const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
        if (entriesPerRdn[X509_NAME_ENTRY_set(entry)] != 1)
            continue;
        // Keyed by attribute, so a repeated one keeps its last value: OU=A followed by OU=B gives
        // "OU=B".
        values[OBJ_obj2nid(X509_NAME_ENTRY_get_object(entry))] = asn1Utf8Text(X509_NAME_ENTRY_get_data(entry));
    }
    std::string text;
    for (const auto& [nid, label] : kOrder) {
        const auto found = values.find(nid);
        if (found == values.end())
            continue;
        if (nid != NID_commonName)
            text += ',';
        text += std::string(label) + "=" + found->second;
    }
    return text;
}
