#include "OSX/VelmorDocsOSX/PlatformOSX/Network/RequestIOS2TrustPrompt.h"

#include "Keldar/Server/SSLValidationInfo.h"
#include "Keldar/Server/Server.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/TrustPromptPresenter.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Task/WorkQueue.h"

#include <boost/make_shared.hpp>

#include <fmt/format.h>

#include <list>
#include <utility>
#include <vector>

namespace {

// The prompts that hold a handshake, for declineOpenPrompts().
std::mutex openPromptsMutex;
std::list<boost::weak_ptr<RequestIOS2TrustPrompt>>& openPrompts()
{
    static auto* prompts = new std::list<boost::weak_ptr<RequestIOS2TrustPrompt>>();
    return *prompts;
}

void forgetOpenPrompt(const RequestIOS2TrustPrompt* prompt)
{
    std::lock_guard<std::mutex> lock(openPromptsMutex);
    openPrompts().remove_if([prompt](const boost::weak_ptr<RequestIOS2TrustPrompt>& entry) {
        const auto held = entry.lock();
        return !held || held.get() == prompt;
    });
}

} // namespace

RequestIOS2TrustPrompt::RequestIOS2TrustPrompt(TrustChallengePtr challenge, const boost::shared_ptr<Server>& server,
                                               boost::shared_ptr<SSLValidationInfo> validationInfo,
                                               SSLCertSummary::TrustType trustType)
    : challenge_(std::move(challenge))
    , server_(server)
    , validationInfo_(std::move(validationInfo))
    , trustType_(trustType)
{
}

RequestIOS2TrustPrompt::~RequestIOS2TrustPrompt() = default;

std::string RequestIOS2TrustPrompt::messageTitle() const
{
    return trustType_ == SSLCertSummary::Untrusted ? "Server Certificate Untrusted" : "Cannot Verify Server Identity";
}

std::string RequestIOS2TrustPrompt::firstLine() const
{
    return fmt::format("This app can't verify the identity of \"{0}\".", hostname());
}

std::string RequestIOS2TrustPrompt::formattedMessage() const
{
    std::string message = firstLine();
    if (showsChain() && validationInfo_)
        message += "\n\n" + validationInfo_->description();
    return message + "\n\nWould you like to continue anyway?";
}

std::string RequestIOS2TrustPrompt::hostname() const
{
    const boost::shared_ptr<Server> server = server_.lock();
    const ServerAddressPtr address = server ? server->getAddress() : ServerAddressPtr();
    return address ? address->getHostName() : "unknown";
}

void RequestIOS2TrustPrompt::evaluate()
{
    // The user may take longer than the connection's time-out.
    challenge_->markPrompted();
    challenge_->context()->suspendWatchdog();
    const auto self = shared_from_this();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ownRef = self;
    }
    {
        std::lock_guard<std::mutex> lock(openPromptsMutex);
        openPrompts().push_back(self);
    }
    const boost::weak_ptr<RequestIOS2TrustPrompt> weakSelf = self;
    challenge_->context()->setOpenPrompt([weakSelf] {
        if (const auto prompt = weakSelf.lock())
            prompt->declineFromOutside();
    });
    WorkQueue::sharedInstance().performOnUIThread([self] { self->show(); });
}

void RequestIOS2TrustPrompt::show()
{
    if (challenge_->isAnswered()) {
        finish(); // declined before it could be shown
        return;
    }
    const auto self = shared_from_this();
    try {
        challenge_->context()->presenter()->present(
            messageTitle(), formattedMessage(), CancelKey, {ContinueKey},
            [self](int buttonIndex) { self->alertControllerDidDismissWithButtonIndex(buttonIndex); });
    } catch (...) {
        // Unanswered, the handshake would wait for ever.
        ZYR_LOG_EXCEPTION("RequestIOS2", fmt::format("Could not show the trust prompt for {0}",
                                                     challenge_->context()->description()));
        declineFromOutside();
    }
}

void RequestIOS2TrustPrompt::alertControllerDidDismissWithButtonIndex(int buttonIndex)
{
    if (buttonIndex != TrustPromptPresenter::CancelButton)
        accept();
    else
        decline();
    finish();
}

void RequestIOS2TrustPrompt::accept()
{
    // A prompt declined from outside keeps its refusal and saves nothing.
    challenge_->useCredential([this] {
        const boost::shared_ptr<Server> server = server_.lock();
        if (validationInfo_ && server)
            server->saveCert(boost::make_shared<SSLCertSummary>(validationInfo_->getLeaf()->clone()));
    });
}

void RequestIOS2TrustPrompt::decline()
{
    challenge_->cancel(CancelledReason);
}

void RequestIOS2TrustPrompt::cancelByAppEvent(const boost::shared_ptr<Event>&)
{
}

void RequestIOS2TrustPrompt::declineFromOutside()
{
    decline();
    // The presenter's answer, should it still come, holds the prompt itself.
    finish();
}

void RequestIOS2TrustPrompt::finish()
{
    challenge_->context()->setOpenPrompt({});
    forgetOpenPrompt(this);
    boost::shared_ptr<RequestIOS2TrustPrompt> released;
    std::lock_guard<std::mutex> lock(mutex_);
    released.swap(ownRef);
}

void RequestIOS2TrustPrompt::declineOpenPrompts()
{
    std::vector<RequestIOS2TrustPromptPtr> open;
    {
        std::lock_guard<std::mutex> lock(openPromptsMutex);
        for (const auto& entry : openPrompts())
            if (const auto prompt = entry.lock())
                open.push_back(prompt);
    }
    for (const auto& prompt : open) {
        ZYR_WARN("RequestIOS2", "Declining the open trust prompt for {0}", prompt->challenge()->context()->description());
        prompt->declineFromOutside();
    }
}
