#pragma once
// CreateLinkAction: asks the server for a share link to one node. The
// caller fills the options (getCreateLinkOptions) and calls execute; the
// outcome arrives as exactly one CreateLinkActionSuccess or
// CreateLinkActionFailure per execute, raised for the worker pool.
//
// execute holds the options to the node's policy before anything is sent,
// so a caller that skipped the share dialog cannot make a link the policy
// forbids: a node without a policy or without permission for links, a
// level without login where login is required, or a limit or lifetime
// below 1 fails at once; a missing level becomes "PRIVATE" where login is
// required, a missing expiry 5 days where links must expire, a missing
// password limit 5 uses where limits are required, and an e-mail
// notification the server cannot send is switched off.
//
// Always held by a shared pointer. One thread fills and executes; the
// request's handlers hold the action until the request has ended and run
// where the request layer delivers. The result is written before the
// success event is raised, so subscribers read it set.

#include "Keldar/Data/NodeAction.h"
#include "Ostrum/Event.h"

#include <boost/shared_ptr.hpp>

#include <string>

namespace ServerModel {
class CreateLinkOptions;
class Link;
} // namespace ServerModel

class CreateLinkAction : public NodeAction {
public:
    explicit CreateLinkAction(boost::shared_ptr<Node> node);

    void execute() override;
    // "Create Link…"
    std::string name() const override;
    std::string icon() const override;

    // The node policy's answers; false for a node without a policy.
    bool getAllowLinksWithoutLogin() const;
    bool getAllowLinksWithoutTimeout() const;
    bool getAllowLinksWithoutLimit() const;
    // The node's policy allows notifying the creator and the current
    // server's extended configuration says it can send e-mail.
    bool getAllowEmailNotification() const;

    int getDefaultPasswordExpiryUses() const { return kDefaultPasswordExpiryUses; }
    int getDefaultLinkExpiryDays() const { return kDefaultLinkExpiryDays; }

    boost::shared_ptr<ServerModel::CreateLinkOptions> getCreateLinkOptions() const { return options_; }
    // The created link; null until the server has answered with one.
    boost::shared_ptr<ServerModel::Link> getResult() const;

private:
    // Brings the options within the node's policy; the reason when they
    // cannot be, else empty.
    std::string applyPolicy();
    void fail(const std::string& message);

    // What the share dialog offers, and what execute fills in where the
    // policy forces a limit or an expiry.
    static constexpr int kDefaultPasswordExpiryUses = 5;
    static constexpr int kDefaultLinkExpiryDays = 5;
    boost::shared_ptr<ServerModel::CreateLinkOptions> options_;
    boost::shared_ptr<ServerModel::Link> result_;
};

// The server made the link; the action's getResult holds it.
class CreateLinkActionSuccess : public Event {
public:
    explicit CreateLinkActionSuccess(boost::shared_ptr<CreateLinkAction> action) : action_(std::move(action)) {}
    boost::shared_ptr<CreateLinkAction> getAction() const { return action_; }

private:
    const boost::shared_ptr<CreateLinkAction> action_;
};

// No link was made; the message says why.
class CreateLinkActionFailure : public Event {
public:
    CreateLinkActionFailure(boost::shared_ptr<CreateLinkAction> action, std::string message)
        : action_(std::move(action)), message_(std::move(message))
    {
    }
    boost::shared_ptr<CreateLinkAction> getAction() const { return action_; }
    std::string getFailureMessage() const { return message_; }

private:
    const boost::shared_ptr<CreateLinkAction> action_;
    const std::string message_;
};
