#include "OSX/VelmorDocsOSX/PlatformOSX/Network/RequestIOS2TrustPrompt.h"

#include "Keldar/Server/SSLValidationInfo.h"
#include "Keldar/Server/Server.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/TrustPromptPresenter.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Task/WorkQueue.h"

#include <boost/make_shared.hpp>

#include <fmt/format.h>

#include <list>
#include <typeinfo>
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

void appendEscapedCodePoint(std::string& out, unsigned codePoint)
{
    out += fmt::format("\\u{0:04X}", codePoint);
}

// One UTF-8 sequence at `at`: its code point and length, or length 0 when
// the bytes there are no well-formed sequence.
std::pair<unsigned, std::size_t> decodeUtf8At(const std::string& text, std::size_t at)
{
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned lead = byte(at);
    if (lead < 0x80)
        return {lead, 1};
    const std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4
        : lead >= 0xE0 && lead <= 0xEF   ? 3
        : lead >= 0xC2 && lead <= 0xDF   ? 2
                                         : 0;
    if (length == 0 || at + length > text.size())
        return {0, 0};
    unsigned codePoint = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return {0, 0};
        codePoint = (codePoint << 6) | (byte(at + i) & 0x3F);
    }
    const bool overlong = (length == 3 && codePoint < 0x800) || (length == 4 && codePoint < 0x10000);
    if (overlong || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return {0, 0};
    return {codePoint, length};
}

} // namespace

std::string RequestIOS2TrustPrompt::shownCertificateText(const std::string& text)
{
    std::string shown;
    for (std::size_t at = 0; at < text.size();) {
        const auto [codePoint, length] = decodeUtf8At(text, at);
        if (length == 0) {
            shown += fmt::format("\\x{0:02X}", static_cast<unsigned char>(text[at]));
            ++at;
            continue;
        }
        const bool control = codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F);
        const bool separator = codePoint == 0x2028 || codePoint == 0x2029;
        if (control || separator)
            appendEscapedCodePoint(shown, codePoint);
        else if (codePoint == '\\')
            shown += "\\\\";
        else
            shown.append(text, at, length);
        at += length;
    }
    return shown;
}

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
        message += "\n\n" + validationInfo_->description(shownCertificateText);
    return message + "\n\nWould you like to continue anyway?";
}

std::string RequestIOS2TrustPrompt::hostname() const
{
    const boost::shared_ptr<Server> server = server_.lock();
    const ServerAddressPtr address = server ? server->getAddress() : ServerAddressPtr();
    return address ? address->getHostName() : "unknown";
}

bool RequestIOS2TrustPrompt::asksSameAs(const RequestIOS2TrustPrompt& other) const
{
    if (typeid(*this) != typeid(other) || trustType_ != other.trustType_ || !validationInfo_ || !other.validationInfo_)
        return false;
    const boost::shared_ptr<Server> server = server_.lock();
    const SSLCertSummaryPtr& leaf = validationInfo_->getLeaf();
    const SSLCertSummaryPtr& otherLeaf = other.validationInfo_->getLeaf();
    return server && server == other.server_.lock() && leaf && otherLeaf && *leaf == *otherLeaf;
}

bool RequestIOS2TrustPrompt::join(const TrustChallengePtr& challenge)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_)
        return false;
    joined_.push_back(challenge);
    return true;
}

bool RequestIOS2TrustPrompt::leafSavedMeanwhile() const
{
    const boost::shared_ptr<Server> server = server_.lock();
    if (!server || !validationInfo_ || !validationInfo_->getLeaf())
        return false;
    const SSLCertSummaryPtr saved = server->getSavedCert();
    return saved && *saved == *validationInfo_->getLeaf();
}

void RequestIOS2TrustPrompt::evaluate()
{
    const auto self = shared_from_this();
    {
        // Looking for the same question, and registering this one, under one
        // lock: of two handshakes meeting a new certificate, one asks and the
        // other joins. An answer saves the leaf before its prompt leaves the
        // list, so a later handshake either joins or finds the leaf saved.
        std::unique_lock<std::mutex> lock(openPromptsMutex);
        for (const auto& entry : openPrompts()) {
            const auto open = entry.lock();
            if (!open || open.get() == this || !open->asksSameAs(*this) || !open->join(challenge_))
                continue;
            lock.unlock();
            ZYR_DEBUG("RequestIOS2", "Joining the open trust prompt for {0} with {1}",
                      open->challenge()->context()->description(), challenge_->context()->description());
            open->waitWithPrompt(challenge_);
            return;
        }
        if (leafSavedMeanwhile()) {
            lock.unlock();
            ZYR_DEBUG("RequestIOS2", "Accepting the certificate saved meanwhile for {0}",
                      challenge_->context()->description());
            challenge_->useCredential();
            return;
        }
        openPrompts().push_back(self);
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ownRef = self;
    }
    waitWithPrompt(challenge_);
    WorkQueue::sharedInstance().performOnUIThread([self] { self->show(); });
}

void RequestIOS2TrustPrompt::waitWithPrompt(const TrustChallengePtr& challenge)
{
    // The user may take longer than the connection's time-out.
    challenge->markPrompted();
    challenge->context()->suspendWatchdog();
    const boost::weak_ptr<RequestIOS2TrustPrompt> weakSelf = shared_from_this();
    const boost::weak_ptr<TrustChallenge> weakChallenge = challenge;
    challenge->context()->setOpenPrompt([weakSelf, weakChallenge] {
        const auto prompt = weakSelf.lock();
        const auto waiting = weakChallenge.lock();
        if (prompt && waiting)
            prompt->declineChallenge(waiting);
    });
}

bool RequestIOS2TrustPrompt::hasOpenChallenge() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!challenge_->isAnswered())
        return true;
    for (const TrustChallengePtr& joined : joined_)
        if (!joined->isAnswered())
            return true;
    return false;
}

void RequestIOS2TrustPrompt::show()
{
    if (!hasOpenChallenge()) {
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
    // A prompt whose challenges were all declined from outside keeps their
    // refusals and saves nothing.
    if (hasOpenChallenge())
        remember();
    answerAll(true);
}

void RequestIOS2TrustPrompt::remember()
{
    const boost::shared_ptr<Server> server = server_.lock();
    if (validationInfo_ && server)
        server->saveCert(boost::make_shared<SSLCertSummary>(validationInfo_->getLeaf()->clone()));
}

void RequestIOS2TrustPrompt::decline()
{
    answerAll(false);
}

void RequestIOS2TrustPrompt::answerAll(bool accepted)
{
    std::vector<TrustChallengePtr> challenges;
    {
        std::lock_guard<std::mutex> listLock(openPromptsMutex);
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        openPrompts().remove_if([this](const boost::weak_ptr<RequestIOS2TrustPrompt>& entry) {
            const auto held = entry.lock();
            return !held || held.get() == this;
        });
        challenges.push_back(challenge_);
        challenges.insert(challenges.end(), joined_.begin(), joined_.end());
    }
    // Before the answers: a connection set free may begin its next handshake
    // and register a prompt of its own.
    for (const TrustChallengePtr& challenge : challenges)
        challenge->context()->setOpenPrompt({});
    for (const TrustChallengePtr& challenge : challenges) {
        if (accepted)
            challenge->useCredential();
        else
            challenge->cancel(CancelledReason);
    }
}

void RequestIOS2TrustPrompt::declineChallenge(const TrustChallengePtr& challenge)
{
    challenge->context()->setOpenPrompt({});
    challenge->cancel(CancelledReason);
    if (!hasOpenChallenge())
        declineFromOutside(); // nobody waits for this prompt any more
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
