/*
 * Holds what one connection shares with its trust decision, including callbacks supplied from
 * outside. Callbacks are copied or kept local under mutex_ and called after it is released, so
 * they may call back into this object.
 */
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/TrustChallengeContext.h"

#include "Keldar/Server/Server.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/TrustPromptPresenter.h"

#include <utility>

TrustChallengeContext::TrustChallengeContext(const boost::shared_ptr<Server>& server, std::string peerHost,
                                             std::string description,
                                             boost::shared_ptr<TrustPromptPresenter> presenter)
    : server_(server)
    , peerHost_(std::move(peerHost))
    , presenter_(std::move(presenter))
    , description_(std::move(description))
{
}

TrustChallengeContext::~TrustChallengeContext() = default;

boost::shared_ptr<Server> TrustChallengeContext::getServer() const
{
    return server_.lock();
}

std::string TrustChallengeContext::description() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return description_;
}

boost::shared_ptr<TrustPromptPresenter> TrustChallengeContext::presenter() const
{
    // Looked up on each call when none was given, not fixed at construction.
    return presenter_ ? presenter_ : TrustPromptPresenter::sharedInstance();
}

void TrustChallengeContext::setWatchdog(std::function<void()> suspend, std::function<void()> resume)
{
    std::lock_guard<std::mutex> lock(mutex_);
    suspend_ = std::move(suspend);
    resume_ = std::move(resume);
}

void TrustChallengeContext::suspendWatchdog()
{
    std::function<void()> suspend;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The copy stays callable even if setWatchdog() replaces the original meanwhile.
        suspend = suspend_;
    }
    if (suspend)
        suspend();
}

void TrustChallengeContext::resumeWatchdog()
{
    std::function<void()> resume;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        resume = resume_;
    }
    if (resume)
        resume();
}

std::string TrustChallengeContext::refusalReason() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return refusalReason_;
}

void TrustChallengeContext::setRefusalReason(const std::string& reason)
{
    std::lock_guard<std::mutex> lock(mutex_);
    refusalReason_ = reason;
}

void TrustChallengeContext::declineOpenPrompt()
{
    std::function<void()> decline;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Setting the flag and reading the registration under one lock leaves no gap: a prompt
        // registering at the same moment is either found here or sees the flag in setOpenPrompt().
        declined_ = true;
        decline = declineOpenPrompt_;
    }
    if (decline)
        decline();
}

void TrustChallengeContext::setOpenPrompt(std::function<void()> decline)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // An empty function is stored even after a decline. That is how a registration is cleared,
        // and calling it below would throw std::bad_function_call.
        if (!declined_ || !decline) {
            declineOpenPrompt_ = std::move(decline);
            return;
        }
    }
    // Declined before this prompt was registered (outside the lock: the
    // decline clears the registration again).
    decline();
}
