// What every link action shares: the navigation it raises, and how the
// failures of its work are logged on the action's own channel.

#include "Keldar/Server/ExternalLinks/LinkAction.h"

#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeID.h"
#include "Keldar/Server/ExternalLinks/OpenLinkAction.h"
#include "Keldar/Server/ExternalLinks/SearchAgainOnServerAction.h"
#include "Keldar/Server/ExternalLinks/SearchLinkAction.h"
#include "Keldar/Server/ExternalLinks/TokenLinkAction.h"
#include "Keldar/Workflow/AppEvents.h"
#include "Keldar/tests/ApplicationTestSupport.h"
#include "Ostrum/NotFoundException.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/TestSupport.h"

#include <boost/throw_exception.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using namespace VelmorTest;

// Exposes the shared failure handling.
class ExposedLinkAction : public LinkAction {
public:
    // Needed to make the class concrete; the tests call the inherited static function and not
    // this.
    bool execute() override { return true; }
    using LinkAction::answerOrLog;
};

class LinkActionTest : public ApplicationTest {};

// Covers both forms of openNode, a single identity and a whole path, and shows that a null
// identity is ignored.
TEST_F(LinkActionTest, OpenNodeRaisesThePathGraftedUnlessAbsoluteAndNothingForNoIdentity)
{
    EventRecorder navigations(typeid(AppEvents::NavigatePath));
    // The null call comes first: had it raised an event, the lists compared below would hold three
    // entries and not two.
    LinkAction::openNode(NodeIDPtr(), false, 4);
    LinkAction::openNode(NodeID::makeChannelNodeID(11), false, 4);
    // Each navigation is awaited before the next is raised, since events reach the recorder later
    // than the call returns.
    ASSERT_TRUE(waitUntil([&] { return navigations.events().size() == 1; }));
    LinkAction::openNode(NodeIDList{NodeID::makeLibraryNodeID(2), NodeID::makeChannelNodeID(12)}, true, 0);
    ASSERT_TRUE(waitUntil([&] { return navigations.events().size() == 2; }));

    std::vector<std::string> seen;
    for (const EventPtr& event : navigations.events()) {
        const auto navigate = boost::dynamic_pointer_cast<AppEvents::NavigatePath>(event);
        std::string path;
        for (const NodeIDPtr& id : navigate->getPath()) {
            path += "/" + id->toString();
        }
        // Path mode 2 belongs to the calls with a false flag and mode 0 to those with true, as the
        // expected lines show.
        seen.push_back(fmt::format("{0} page {1} mode {2} display {3}", path, navigate->getPageNumber(),
                                   static_cast<int>(navigate->getPathMode()),
                                   static_cast<int>(navigate->getDisplayMode())));
    }
    // Sorting makes the comparison independent of the order in which the events were recorded.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"/ChannelNode-11 page 4 mode 2 display 0",
                                              "/Library-2/ChannelNode-12 page 0 mode 0 display 0"}));
    EXPECT_FALSE(LinkAction::findNodeToOpen(NodePtr()));
}

// answerOrLog passes on the result of the work, but turns an exception into false and a log line
// on the channel it was given. The {0} in the message takes the exception's text.
TEST_F(LinkActionTest, FailuresAreLoggedOnEachActionsOwnChannelAndAnswerFalse)
{
    CoreLogCapture log;
    const char* const message = "boost::exception while attempting to open a document via link: {0}";
    EXPECT_FALSE(ExposedLinkAction::answerOrLog("SearchLinkAction", message, []() -> bool {
        throw std::runtime_error("index closed");
    }));
    EXPECT_FALSE(ExposedLinkAction::answerOrLog("OpenLinkAction", message, []() -> bool {
        // Thrown with boost's macro, so the exception also carries boost's diagnostic data, unlike
        // the plain standard ones around it.
        BOOST_THROW_EXCEPTION(Zyr::NotFoundException());
    }));
    // A channel that belongs to none of the real actions shows that the name is used as passed.
    EXPECT_FALSE(ExposedLinkAction::answerOrLog("OtherLinkAction", message, []() -> bool {
        throw std::runtime_error("gone");
    }));
    EXPECT_TRUE(ExposedLinkAction::answerOrLog("OpenLinkAction", message, [] { return true; }));

    const auto search = log.onChannel("SearchLinkAction");
    ASSERT_EQ(search.size(), 1u);
    EXPECT_EQ(search[0].level, "ERROR");
    EXPECT_EQ(search[0].message, "boost::exception while attempting to open a document via link: index closed");
    const auto open = log.onChannel("OpenLinkAction");
    ASSERT_FALSE(open.empty());
    // rfind from position 0 matches at the start alone, so this checks the prefix and leaves the
    // diagnostic text after it open.
    EXPECT_EQ(open[0].message.rfind("boost::exception while attempting to open a document via link: ", 0), 0u)
        << open[0].message;
    ASSERT_EQ(log.onChannel("OtherLinkAction").size(), 1u);
    EXPECT_EQ(log.onChannel("OtherLinkAction")[0].message,
              "boost::exception while attempting to open a document via link: gone");
}

// The fixture's application has neither a server nor a data store here, so each action has to give
// up early.
TEST_F(LinkActionTest, WithoutAServerOrADataStoreNoActionNavigates)
{
    EventRecorder navigations(typeid(AppEvents::NavigatePath));
    const NodePtr node = boost::make_shared<Node>(*NodeID::makeChannelNodeID(3), "Report");
    // The token action answers false even when its lookup is sent, so for that one the count of
    // navigations is the telling check.
    const std::vector<std::pair<std::string, LinkActionPtr>> actions{
        {"search", boost::make_shared<SearchLinkAction>("INV-2042", 2)},
        {"path", boost::make_shared<OpenLinkAction>(std::string("Invoices/INV-2042.pdf"), 0)},
        {"token", boost::make_shared<TokenLinkAction>("Zx81q")},
        {"again offline", boost::make_shared<SearchAgainOnServerAction>(node)},
    };
    for (const auto& [name, action] : actions) {
        EXPECT_FALSE(action->execute()) << name;
    }
    // A navigation raised afterwards is the only one.
    LinkAction::openNode(NodeID::makeChannelNodeID(1), false, 0);
    // The absence of an event cannot be awaited, so this later navigation serves as a marker: once
    // it has arrived, a count of one means that the actions had raised none.
    ASSERT_TRUE(waitUntil([&] { return !navigations.events().empty(); }));
    EXPECT_EQ(navigations.events().size(), 1u);
}

} // namespace
