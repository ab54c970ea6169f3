#pragma once
// RequestIOS2TrustPrompt: asks the user whether to trust a server
// certificate that the trust decision could not accept by itself (first
// contact with a self-signed or untrusted certificate), and answers the
// open challenge with the choice. RequestIOS2CertChangePrompt and
// RequestIOS2InvalidCertPrompt change the texts and what continue keeps.
//
// evaluate() is called on the handshake's thread; it suspends the
// connection's time-out (the context's watchdog) and returns at once, having
// posted the alert to the UI thread, where the process's TrustPromptPresenter
// shows it. One question per certificate: a handshake that meets the same
// leaf of the same server while a prompt of the same kind is open joins that
// prompt instead of showing its own, and one that finds the leaf saved by
// now (an answer that came meanwhile) is accepted without asking. The prompt
// holds itself (ownRef) until the presenter reports the choice, which
// answers every challenge it holds: continue accepts (and, with a
// validation info and a living server, saves the leaf once as the server's
// certificate), cancel refuses with "cancelled". The handshakes' threads
// wait for that answer. declineOpenPrompts() (the transfers' shutdown)
// refuses open prompts from outside; a connection's declineOpenPrompt()
// refuses only its own challenge, and the prompt closes once none of its
// challenges waits. Later answers are ignored.
//
// The server is held weakly. Any thread may call.

#include "Keldar/Server/SSLCertSummary.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/TrustChallenge.h"

#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <mutex>
#include <string>
#include <vector>

class Event;
class Server;
class SSLValidationInfo;

class RequestIOS2TrustPrompt : public boost::enable_shared_from_this<RequestIOS2TrustPrompt> {
public:
    static constexpr const char* CancelledReason = "cancelled";
    static constexpr const char* CancelKey = "ios.cancel";
    static constexpr const char* ContinueKey = "ios.continue";

    RequestIOS2TrustPrompt(TrustChallengePtr challenge, const boost::shared_ptr<Server>& server,
                           boost::shared_ptr<SSLValidationInfo> validationInfo, SSLCertSummary::TrustType trustType);
    virtual ~RequestIOS2TrustPrompt();
    RequestIOS2TrustPrompt(const RequestIOS2TrustPrompt&) = delete;
    RequestIOS2TrustPrompt& operator=(const RequestIOS2TrustPrompt&) = delete;

    virtual std::string messageTitle() const;
    // The first line, the chain's description when there is a validation
    // info, and the closing question, separated by empty lines.
    std::string formattedMessage() const;
    // The server's host name, or "unknown" once the server is gone.
    std::string hostname() const;

    // Asks, or joins the open prompt asking the same, or accepts when the
    // leaf has been saved meanwhile.
    void evaluate();
    // The presenter's report: 0 cancel, anything else continue.
    void alertControllerDidDismissWithButtonIndex(int buttonIndex);
    // Answer every challenge the prompt holds.
    void accept();
    void decline();
    // Application events leave an open prompt as it is.
    void cancelByAppEvent(const boost::shared_ptr<Event>& event);

    // Refuses every prompt still waiting for its answer.
    static void declineOpenPrompts();

    // A certificate field as the prompt shows it: the peer chose it, so
    // control characters (C0, DEL, C1) and the Unicode line and paragraph
    // separators appear as "\uXXXX", bytes that are no UTF-8 as "\xXX" and
    // a backslash doubled; no such text can start a line of its own.
    static std::string shownCertificateText(const std::string& text);

    const TrustChallengePtr& challenge() const { return challenge_; }
    const boost::shared_ptr<SSLValidationInfo>& validationInfo() const { return validationInfo_; }
    SSLCertSummary::TrustType trustType() const { return trustType_; }

protected:
    virtual std::string firstLine() const;
    virtual bool showsChain() const { return true; }
    // What continue keeps, run once before the challenges are accepted and
    // only while one of them still waits: the leaf as the server's
    // certificate.
    virtual void remember();

private:
    // The same question: same kind, server, trust type and leaf.
    bool asksSameAs(const RequestIOS2TrustPrompt& other) const;
    // Adds a waiting challenge; false once the prompt has closed.
    bool join(const TrustChallengePtr& challenge);
    void waitWithPrompt(const TrustChallengePtr& challenge);
    bool leafSavedMeanwhile() const;
    bool hasOpenChallenge() const;
    // Takes the prompt out of the open ones (nothing joins it any more) and
    // answers every challenge it holds.
    void answerAll(bool accepted);
    void declineChallenge(const TrustChallengePtr& challenge);
    void show();
    void declineFromOutside();
    void finish();

    const TrustChallengePtr challenge_;
    const boost::weak_ptr<Server> server_;
    const boost::shared_ptr<SSLValidationInfo> validationInfo_;
    const SSLCertSummary::TrustType trustType_;

    mutable std::mutex mutex_;
    std::vector<TrustChallengePtr> joined_;
    bool closed_ = false;
    boost::shared_ptr<RequestIOS2TrustPrompt> ownRef;
};

using RequestIOS2TrustPromptPtr = boost::shared_ptr<RequestIOS2TrustPrompt>;
