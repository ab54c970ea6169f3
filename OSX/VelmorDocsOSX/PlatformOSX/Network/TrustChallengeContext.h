#pragma once
// TrustChallengeContext: what the server-trust decision needs of the
// connection whose TLS handshake it judges: the server (held weakly; a
// released server refuses the chain), the host name or IP literal the
// certificate must name, the text that stands for the connection in log
// lines, the presenter that shows trust prompts, and the connection's
// time-out (its watchdog), which the decision suspends while a prompt is
// open. The decision records here why it refused a chain; the connection
// reads that as its failure text.
//
// installServerTrustDecision() puts the decision in place of OpenSSL's own
// chain verification on an SSL_CTX (SSL_CTX_set_cert_verify_callback). The
// HTTP transport installs it on each libcurl context, the web socket on its
// Asio context's native handle (with verify_peer set); both share this one
// decision. The callback runs on the thread that drives the handshake and
// blocks it while a prompt waits for the user's answer. The SSL_CTX keeps
// the context alive until the SSL_CTX is freed.
//
// Every member may be called from any thread.

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <functional>
#include <memory>
#include <mutex>
#include <string>

class Server;
class TrustPromptPresenter;
struct ssl_ctx_st;

class TrustChallengeContext {
public:
    // An empty presenter takes TrustPromptPresenter::sharedInstance() at the
    // time a prompt is shown.
    TrustChallengeContext(const boost::shared_ptr<Server>& server, std::string peerHost, std::string description,
                          boost::shared_ptr<TrustPromptPresenter> presenter = {});
    ~TrustChallengeContext();
    TrustChallengeContext(const TrustChallengeContext&) = delete;
    TrustChallengeContext& operator=(const TrustChallengeContext&) = delete;

    // The server, or empty once it has been released.
    boost::shared_ptr<Server> getServer() const;
    const std::string& peerHost() const { return peerHost_; }

    std::string description() const;

    boost::shared_ptr<TrustPromptPresenter> presenter() const;

    // The watchdog: suspend runs (on the handshake's thread) before a prompt
    // is shown, resume after its answer; either may be empty. The HTTP
    // transport stops its time-out for good, and lets another transfer
    // thread serve the other exchanges until the answer.
    void setWatchdog(std::function<void()> suspend, std::function<void()> resume = {});
    void suspendWatchdog();
    void resumeWatchdog();

    // Why the last handshake's chain was refused; cleared when a decision
    // begins, empty when it accepted.
    std::string refusalReason() const;
    void setRefusalReason(const std::string& reason);

    // Declines the prompt that holds this connection's handshake, if any (the
    // web socket's teardown); the handshake then fails with "cancelled". The
    // context stays declined: a prompt registered later is declined at once.
    void declineOpenPrompt();

    // Used by the decision: the prompt now holding the handshake (its
    // decline function), or none. Once the context was declined, the
    // function is called here instead (a prompt for a dead connection would
    // hold its thread until someone answered it).
    void setOpenPrompt(std::function<void()> decline);

private:
    const boost::weak_ptr<Server> server_;
    const std::string peerHost_;
    const boost::shared_ptr<TrustPromptPresenter> presenter_;

    mutable std::mutex mutex_;
    std::string description_;
    std::string refusalReason_;
    std::function<void()> suspend_;
    std::function<void()> resume_;
    std::function<void()> declineOpenPrompt_;
    bool declined_ = false;
};

using TrustChallengeContextPtr = boost::shared_ptr<TrustChallengeContext>;

// Installs the server-trust decision as the SSL_CTX's certificate verify
// callback, judging every handshake on it for this context. Peer
// verification must stay on (SSL_VERIFY_PEER), or OpenSSL never asks.
void installServerTrustDecision(ssl_ctx_st* sslContext, const TrustChallengeContextPtr& context);
