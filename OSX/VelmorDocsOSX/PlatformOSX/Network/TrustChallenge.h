#pragma once
// TrustChallenge: one server-trust challenge of one TLS handshake, the
// thing the decision and its prompts answer. It is answered at most once:
// useCredential() accepts the chain, cancel() refuses it with a reason; a
// later answer is ignored. The handshake's thread waits in waitForAnswer()
// while a prompt holds the challenge. Any thread may call.

#include "OSX/VelmorDocsOSX/PlatformOSX/Network/TrustChallengeContext.h"

#include <boost/shared_ptr.hpp>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

class TrustChallenge {
public:
    explicit TrustChallenge(TrustChallengeContextPtr context);

    const TrustChallengeContextPtr& context() const { return context_; }

    // Accept (true) or refuse; false when it was already answered. The
    // accept's first step runs only when the challenge is still open, under
    // its lock, so nothing is remembered for a challenge refused meanwhile.
    bool useCredential(const std::function<void()>& first = {});
    bool cancel(const std::string& reason);

    bool isAnswered() const;
    // Whether the decision handed it to a prompt.
    void markPrompted();
    bool wasPrompted() const;
    // Blocks until answered; true when accepted.
    bool waitForAnswer();
    // The refusal's reason (empty unless refused).
    std::string reason() const;

private:
    enum class State { Open, Accepted, Refused };

    bool answer(State state, const std::string& reason, const std::function<void()>& first = {});

    const TrustChallengeContextPtr context_;
    mutable std::mutex mutex_;
    std::condition_variable answered_;
    State state_ = State::Open;
    bool prompted_ = false;
    std::string reason_;
};

using TrustChallengePtr = boost::shared_ptr<TrustChallenge>;
