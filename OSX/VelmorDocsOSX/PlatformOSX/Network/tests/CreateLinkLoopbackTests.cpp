// Share-link creation end to end: a logged-in session sends the link
// options over the platform's transport to the loopback server, held to the
// node's policy first, and the answer reaches the caller as one event.

#include "Keldar/Data/CreateLinkAction.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Generated/ServerModel/CreateLinkOptions.h"
#include "Keldar/Generated/ServerModel/EntityHandle.h"
#include "Keldar/Generated/ServerModel/Link.h"
#include "Keldar/ServerModelImpl/SecurityPolicy.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/BrowseLoopbackTestSupport.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/ServerActionLoopbackSupport.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/ChannelContainer.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/HasEventHandlers.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/Core/SettledSubscriptions.h"
#include "TestSupport/Loopback/ShareLinkModel.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <mutex>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

using namespace VelmorTest;

// The outcome events of share links, in arrival order.
class LinkOutcomes : private HasEventHandlers {
public:
    // Both subscriptions lead to record(), which tells the two event types apart itself. The
    // handlers capture this, so the object must stay at one address for as long as it is
    // subscribed.
    LinkOutcomes()
    {
        EventBus::sharedInstance().subscribe([this](const EventPtr& event) { record(event); }, nextHandlerId(),
                                             typeid(CreateLinkActionSuccess));
        EventBus::sharedInstance().subscribe([this](const EventPtr& event) { record(event); }, nextHandlerId(),
                                             typeid(CreateLinkActionFailure));
    }
    // Runs before mutex_ and outcomes_ are destroyed, so a handler still at work during the
    // unsubscribing finds both members alive.
    ~LinkOutcomes() { unsubscribeAndSettle(*this); }

    // One event, flattened. The message is filled from failures and stays empty on success, so
    // tests can print it when an expected success did not come.
    struct Outcome {
        boost::shared_ptr<CreateLinkAction> action;
        bool succeeded = false;
        std::string message;
        bool aboutNoObject = false;
    };
    // Picks outcomes by the identity of the action object, so what earlier actions of the same
    // test left behind does not count. Returns copies taken under the lock; the result is empty
    // while nothing has arrived, which is what run() polls for.
    std::vector<Outcome> of(const boost::shared_ptr<CreateLinkAction>& action) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<Outcome> found;
        for (const Outcome& outcome : outcomes_) {
            if (outcome.action == action) {
                found.push_back(outcome);
            }
        }
        return found;
    }

private:
    // The outcome is built from the event before the lock is taken, so the mutex covers just the
    // append that of() must not see halfway.
    void record(const EventPtr& event)
    {
        Outcome outcome;
        // A zero object hash marks an event that is not tied to a particular object; the tests
        // expect this for success and failure alike.
        outcome.aboutNoObject = !event->getObjectHash();
        if (const auto* success = dynamic_cast<const CreateLinkActionSuccess*>(event.get())) {
            outcome.action = success->getAction();
            outcome.succeeded = true;
        } else if (const auto* failure = dynamic_cast<const CreateLinkActionFailure*>(event.get())) {
            outcome.action = failure->getAction();
            outcome.message = failure->getFailureMessage();
        }
        std::lock_guard<std::mutex> lock(mutex_);
        outcomes_.push_back(outcome);
    }

    // Mutable so that the const of() can lock it.
    mutable std::mutex mutex_;
    std::vector<Outcome> outcomes_;
};

// A server policy that allows links; the test names what it takes away.
std::string linkPolicy(const nlohmann::json& changes)
{
    nlohmann::json policy = {{"ServerPolicy", true},
                             {"allowCachedCredentials", true},
                             {"allowWebsockets", false},
                             {"allowDeviceEncryption", true},
                             {"allowLinks", true},
                             {"allowLinksWithoutLogin", true},
                             {"allowLinksWithoutTimeout", true},
                             {"allowLinksWithoutLimit", true},
                             {"allowLinksNotifyCreatorOnDownload", true},
                             {"extendedConfiguration", {{"serverEmailSupported", true}}}};
    // An empty {} argument arrives here as JSON null, not as an empty object. Merging a null patch
    // would replace the whole policy with null, so it is skipped and the permissive base stays. In
    // an object patch, nested objects merge key by key and a null value removes its key:
    // {"extendedConfiguration": null} deletes that entry.
    if (changes.is_object()) {
        policy.merge_patch(changes);
    }
    return policy.dump();
}

class CreateLinkLoopbackTest : public LoggedInLoopbackTest {
protected:
    // A fatal failure inside the login helper becomes one of SetUp, and gtest then skips the test
    // body instead of running it without a session.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(loginAndOpenStore()); }

    // Starts from the full permissive policy on every call, so a loop over cases carries no change
    // over from the case before. It has to run before the action executes, as the policy is stored
    // on the shared config.
    void setPolicy(const nlohmann::json& changes)
    {
        config->saveSecurityPolicy(SecurityPolicy::make(JsonWrapper::parse(linkPolicy(changes))), "");
    }

    // The node is made in memory and tied to the logged-in session by hand; the local node in the
    // policy test gets no such tie.
    NodePtr channelNode(NodeID::value_t id, const std::string& title)
    {
        const NodePtr node = boost::make_shared<Node>(*NodeID::makeChannelNodeID(id), title);
        node->setServerPtr(session);
        return node;
    }

    static nlohmann::json handle(NodeID::value_t id) { return channelHandleJson(id); }

    // Executes and waits for the action's outcome and for the queues to be
    // still, so a second event would have arrived.
    std::vector<LinkOutcomes::Outcome> run(const boost::shared_ptr<CreateLinkAction>& action)
    {
        action->execute();
        // A timeout is recorded without leaving the function, since ASSERT cannot be used where a
        // value is returned. The caller then gets an empty list and stops at its own size check.
        EXPECT_TRUE(pumpMainLoopUntil([&] { return !outcomes.of(action).empty(); }, 30s));
        // The outcomes are read again after this drain, so a duplicate event shows up as a size of
        // 2 in the callers' checks.
        EXPECT_TRUE(drainNamedQueues(30s));
        return outcomes.of(action);
    }

    ShareLinkModel links{server, model};
    LinkOutcomes outcomes;
};

} // namespace

TEST_F(CreateLinkLoopbackTest, TheLinkIsForTheActionsNodeAndItsResultIsTheServersLink)
{
    // Every channel the login and the link's request touch shows everything.
    for (const char* channel : {"CreateLinkAction", "JsonProcessor_message"}) {
        Zyr::ChannelContainer::GetChannel(channel);
    }
    Zyr::ChannelContainer::instance()->setLogLevelOfAll(Zyr::Channel::TRACE);
    // Capturing begins before the action exists, so its whole run, request and answer included,
    // falls within the log searched at the end.
    CoreLogCapture log;
    setPolicy({});
    const auto action = boost::make_shared<CreateLinkAction>(channelNode(8100, "Contract.pdf"));
    EXPECT_EQ(action->getDefaultPasswordExpiryUses(), 5);
    EXPECT_EQ(action->getDefaultLinkExpiryDays(), 5);
    EXPECT_FALSE(action->getResult());
    EXPECT_EQ(action->name(), "Create Link\u2026");
    EXPECT_EQ(action->icon(), "action_email");

    // A decoy: the options name node 9999 while the action was made for 8100. The sent options
    // must name 8100, which shows that the action's own node wins over a target set by the caller.
    action->getCreateLinkOptions()->setTarget(
        static_cast<ServerModel::EntityHandlePtr>(*NodeID::makeChannelNodeID(9999)));
    action->getCreateLinkOptions()->setAuthLevel(ServerModel::LinkAuthLevel_PROTECTED);
    action->getCreateLinkOptions()->setProtectedLoginLimit(3);
    const auto outcome = run(action);
    ASSERT_EQ(outcome.size(), 1u);
    EXPECT_TRUE(outcome[0].succeeded) << outcome[0].message;
    EXPECT_TRUE(outcome[0].aboutNoObject);

    ASSERT_EQ(links.sentOptions().size(), 1u);
    // Compares the whole object, so an option the caller left unset must be absent from the
    // request, not sent with a default.
    EXPECT_EQ(links.sentOptions()[0],
              (nlohmann::json{{"target", handle(8100)}, {"authLevel", "PROTECTED"}, {"protectedLoginLimit", 3}}));
    const auto made = links.createdLinks();
    ASSERT_EQ(made.size(), 1u);
    const boost::shared_ptr<ServerModel::Link> result = action->getResult();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->getToken(), made[0]["token"].get<std::string>());
    EXPECT_EQ(result->getFullUrl(), made[0]["fullUrl"].get<std::string>());
    // Asks the server's side which node the token belongs to, so the target is checked on the
    // stored link as well as in the request.
    EXPECT_EQ(links.targetOfToken(result->getToken()), handle(8100));

    // Neither secret of the link reaches the log.
    const std::string password = made[0]["transientPassword"].get<std::string>();
    // Searching the log for an empty password would prove nothing, and neither would searching an
    // empty log, so both are ruled out first.
    ASSERT_FALSE(password.empty());
    EXPECT_FALSE(log.lines().empty());
    EXPECT_TRUE(log.matching(result->getToken()).empty());
    EXPECT_TRUE(log.matching(password).empty());
}

TEST_F(CreateLinkLoopbackTest, ARefusedRequestGivesOneFailureWithItsMessageAndLeavesTheResultNull)
{
    setPolicy({});
    // Applies to the next request, so it must be set before run(). The same text has to come back
    // unchanged as the failure message.
    links.answerNextWithStatus(500, "Link service unavailable");
    const auto action = boost::make_shared<CreateLinkAction>(channelNode(8100, "Contract.pdf"));
    const auto outcome = run(action);
    ASSERT_EQ(outcome.size(), 1u);
    EXPECT_FALSE(outcome[0].succeeded);
    EXPECT_EQ(outcome[0].message, "Link service unavailable");
    EXPECT_TRUE(outcome[0].aboutNoObject);
    EXPECT_FALSE(action->getResult());
}

TEST_F(CreateLinkLoopbackTest, OptionsThePolicyForbidsFailBeforeAnythingIsSent)
{
    struct Case {
        const char* what;
        nlohmann::json policy;
        std::function<void(ServerModel::CreateLinkOptions&)> fill;
    };
    // The two zero cases run under the unchanged permissive policy, so zero is refused as a value
    // in itself and is not read as "no limit".
    const Case cases[] = {
        {"links not allowed", {{"allowLinks", false}}, [](ServerModel::CreateLinkOptions&) {}},
        {"public link without login allowed", {{"allowLinksWithoutLogin", false}},
         [](ServerModel::CreateLinkOptions& o) { o.setAuthLevel(ServerModel::LinkAuthLevel_PUBLIC); }},
        {"password link without login allowed", {{"allowLinksWithoutLogin", false}},
         [](ServerModel::CreateLinkOptions& o) { o.setAuthLevel(ServerModel::LinkAuthLevel_PROTECTED); }},
        {"no lifetime", {}, [](ServerModel::CreateLinkOptions& o) { o.setExpiresInSecondsFromNow(0); }},
        {"no uses", {}, [](ServerModel::CreateLinkOptions& o) { o.setProtectedLoginLimit(0); }},
    };
    for (const Case& c : cases) {
        setPolicy(c.policy);
        const auto action = boost::make_shared<CreateLinkAction>(channelNode(8100, "Contract.pdf"));
        c.fill(*action->getCreateLinkOptions());
        const auto outcome = run(action);
        ASSERT_EQ(outcome.size(), 1u) << c.what;
        EXPECT_FALSE(outcome[0].succeeded) << c.what;
        EXPECT_FALSE(outcome[0].message.empty()) << c.what;
    }
    // A local node has no policy at all.
    const auto local = boost::make_shared<CreateLinkAction>(
        boost::make_shared<Node>(*NodeID::make(NodeClasses::LocalFile, 4), "Draft.txt"));
    // The negated chain of ors holds only if all four permissions are false.
    EXPECT_FALSE(local->getAllowLinksWithoutLogin() || local->getAllowLinksWithoutTimeout()
                 || local->getAllowLinksWithoutLimit() || local->getAllowEmailNotification());
    const auto refused = run(local);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_FALSE(refused[0].succeeded);
    // Checked once at the end, this covers the five cases and the local node together.
    EXPECT_TRUE(links.sentOptions().empty());
}

TEST_F(CreateLinkLoopbackTest, WhatThePolicyRequiresIsFilledInAndANotificationTheServerCannotSendIsDropped)
{
    struct Case {
        const char* what;
        nlohmann::json policy;
        std::function<void(ServerModel::CreateLinkOptions&)> fill;
        nlohmann::json sent; // without the target
    };
    // Where the caller chose nothing, the action's defaults go out: 5 days * 86400 seconds =
    // 432000, and 5 uses for a password link. A chosen lifetime of 86400 stays as it is.
    // Forbidding links without login turns an unset level into PRIVATE, while the test above has
    // an explicit PUBLIC refused under the same policy. A dropped notification is sent as false,
    // not left out.
    const Case cases[] = {
        {"login required", {{"allowLinksWithoutLogin", false}}, [](ServerModel::CreateLinkOptions&) {},
         {{"authLevel", "PRIVATE"}}},
        {"expiry required", {{"allowLinksWithoutTimeout", false}}, [](ServerModel::CreateLinkOptions&) {},
         {{"expiresInSecondsFromNow", 432000}}},
        {"expiry chosen", {{"allowLinksWithoutTimeout", false}},
         [](ServerModel::CreateLinkOptions& o) { o.setExpiresInSecondsFromNow(86400); },
         {{"expiresInSecondsFromNow", 86400}}},
        {"limit required", {{"allowLinksWithoutLimit", false}},
         [](ServerModel::CreateLinkOptions& o) { o.setAuthLevel(ServerModel::LinkAuthLevel_PROTECTED); },
         {{"authLevel", "PROTECTED"}, {"protectedLoginLimit", 5}}},
        {"no e-mail support", {{"extendedConfiguration", {{"serverEmailSupported", false}}}},
         [](ServerModel::CreateLinkOptions& o) { o.setNotifyLinkCreatorOnDownload(true); },
         {{"notifyLinkCreatorOnDownload", false}}},
        {"no extended configuration", {{"extendedConfiguration", nullptr}},
         [](ServerModel::CreateLinkOptions& o) { o.setNotifyLinkCreatorOnDownload(true); },
         {{"notifyLinkCreatorOnDownload", false}}},
        {"notification allowed", {},
         [](ServerModel::CreateLinkOptions& o) { o.setNotifyLinkCreatorOnDownload(true); },
         {{"notifyLinkCreatorOnDownload", true}}},
    };
    for (const Case& c : cases) {
        setPolicy(c.policy);
        const auto action = boost::make_shared<CreateLinkAction>(channelNode(8100, "Contract.pdf"));
        c.fill(*action->getCreateLinkOptions());
        const auto outcome = run(action);
        ASSERT_EQ(outcome.size(), 1u) << c.what;
        EXPECT_TRUE(outcome[0].succeeded) << c.what << ": " << outcome[0].message;
        nlohmann::json expected = c.sent;
        expected["target"] = handle(8100);
        // Calling back() on an empty list is undefined, so this has to stop the test first.
        ASSERT_FALSE(links.sentOptions().empty());
        // Requests of earlier cases stay in the list, so the last entry is the one that belongs to
        // this case.
        EXPECT_EQ(links.sentOptions().back(), expected) << c.what;
    }
}

TEST_F(CreateLinkLoopbackTest, WithoutAServerTheCallerStillHearsOfTheFailure)
{
    setPolicy({});
    // Made while the session is still in place, so the node keeps its server pointer and just the
    // application lacks a server.
    const NodePtr node = channelNode(8100, "Contract.pdf");
    app.setServer({});
    const auto action = boost::make_shared<CreateLinkAction>(node);
    const auto outcome = run(action);
    // Put back before the first ASSERT, which could otherwise leave the test early with the
    // application still without its server.
    app.setServer(session);
    ASSERT_EQ(outcome.size(), 1u);
    EXPECT_FALSE(outcome[0].succeeded);
    EXPECT_FALSE(outcome[0].message.empty());
    EXPECT_TRUE(links.sentOptions().empty());
}
