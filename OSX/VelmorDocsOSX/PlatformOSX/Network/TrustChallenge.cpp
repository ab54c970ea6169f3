/*
 * Passes one yes-or-no answer from whichever thread gives it to the handshake thread blocked in
 * waitForAnswer(). Both kinds of answer go through answer(), where the first to find the state
 * open wins.
 */
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/TrustChallenge.h"

#include <utility>

TrustChallenge::TrustChallenge(TrustChallengeContextPtr context)
    : context_(std::move(context))
{
}

bool TrustChallenge::useCredential(const std::function<void()>& first)
{
    return answer(State::Accepted, {}, first);
}

bool TrustChallenge::cancel(const std::string& reason)
{
    return answer(State::Refused, reason);
}

bool TrustChallenge::answer(State state, const std::string& reason, const std::function<void()>& first)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (state_ != State::Open)
            return false;
        // Runs under the non-recursive mutex_, so it must not call back into this challenge. If it
        // throws, the challenge stays open.
        if (first)
            first();
        state_ = state;
        reason_ = reason;
    }
    answered_.notify_all();
    return true;
}

bool TrustChallenge::isAnswered() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return state_ != State::Open;
}

void TrustChallenge::markPrompted()
{
    std::lock_guard<std::mutex> lock(mutex_);
    prompted_ = true;
}

bool TrustChallenge::wasPrompted() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return prompted_;
}

bool TrustChallenge::waitForAnswer()
{
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate makes an answer given before the wait began return at once.
    answered_.wait(lock, [this] { return state_ != State::Open; });
    return state_ == State::Accepted;
}

std::string TrustChallenge::reason() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return reason_;
}
