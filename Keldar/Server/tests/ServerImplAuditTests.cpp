// The session's audit side without a server: which view notifications become
// which entries, what the policy and a missing data store stop, and how the
// periodic job ends without a data store. Entries reaching the server, and
// the job's runs with a data store, are tested end to end against the
// loopback server.

#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeFactory.h"
#include "Keldar/Data/NodeIDTypes.h"
#include "Keldar/JSON/JsonWrapper.h"
#include "Keldar/Server/ServerImpl.h"
#include "Keldar/ServerConfig.h"
#include "Keldar/ServerModelImpl/SecurityPolicy.h"
#include "Keldar/tests/TestApplication.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/ChannelContainer.h"
#include "Ostrum/ServerAddress.h"
#include "Ostrum/Task/tests/ManualScheduler.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/MainLoopHelpers.h"

#include <boost/make_shared.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <optional>

namespace {

using namespace VelmorTest;

// A session that records the entries it is asked to write.
class AuditRecordingSession : public ServerImpl {
public:
    using ServerImpl::ServerImpl;

    struct Entry {
        AuditLog::ActionType type;
        std::string message;
        std::string channelNode; // text forms, empty for none
        std::string library;
    };
    // Takes the place of the session's own writing, so the tests see each entry the session asks
    // for without needing a data store. A null channel node or library is stored as an empty
    // string, which lets a test check that the unused one of the two was not given.
    void writeAuditLogEntry(AuditLog::ActionType type, const std::string& message, const NodeIDPtr& channelNode,
                            const NodeIDPtr& library) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        entries_.push_back({type, message, channelNode ? channelNode->toString() : std::string(),
                            library ? library->toString() : std::string()});
    }
    // Hands out a copy made under the lock, so a caller can keep it and compare it with a later
    // state while recording goes on.
    std::vector<Entry> entries() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return entries_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

// Nodes the test describes, for every class the notifications name.
class ViewedNodeSource : public NodeSource, public Zyr::Component {
public:
    // Both flags false describe a plain file without a channel parent.
    struct Shape {
        bool folder = false;
        bool channelParent = false;
    };
    // An id that was never added gives a null node. That is how the tests below get an id that
    // does not resolve: they simply leave it out of add().
    NodePtr getNode(const NodeID& id) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = shapes_.find(id.toString());
        if (found == shapes_.end())
            return {};
        auto node = boost::make_shared<Node>(id, "Title of " + id.toString());
        node->setNodeType(found->second.folder ? Node::NODE_TYPE_FOLDER : Node::NODE_TYPE_FILE);
        // Left unset otherwise; this alone separates the notebook file in a channel (id 5) from
        // the one of the device (id 6).
        if (found->second.channelParent)
            node->setChannelParent(4);
        return node;
    }
    // Shapes are keyed by the text form of the id, the same form getNode looks up, so adding an id
    // twice replaces its shape.
    void add(const NodeIDPtr& id, Shape shape)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        shapes_[id->toString()] = shape;
    }

private:
    std::mutex mutex_;
    std::map<std::string, Shape> shapes_;
};

// The typed id is a temporary that ends with the statement, so a clone is returned for the caller
// to keep.
template <class T>
NodeIDPtr viewedId(NodeID::value_t value)
{
    return NodeIDConcreteType<T>(value).clone();
}

class ServerImplAuditTest : public ::testing::Test {
protected:
    // Runs after the members are initialised, so the source exists when it is registered. The
    // factory is shared by the whole process; installing a new one for each test keeps nodes added
    // by one test out of the next.
    ServerImplAuditTest()
    {
        const auto factory = boost::make_shared<NodeFactory>();
        for (const NodeClass& nodeClass :
             {NodeClasses::ChannelNode, NodeClasses::BrowseChannelNode, NodeClasses::PdfAttachment,
              NodeClasses::NotebookFile, NodeClasses::Library, NodeClasses::Workspace})
            factory->registerNodeSourceFor(source.get(), nodeClass);
        NodeFactory::setSharedInstance(factory);
    }

    // The policy is saved before any session is made from the configuration, so a session sees it
    // from its start.
    static ServerConfigPtr configWith(const std::string& policy)
    {
        auto config = ServerConfig::make(ServerAddress::make("https://127.0.0.1:8443"));
        config->saveSecurityPolicy(SecurityPolicy::make(JsonWrapper::make(policy)), "");
        return config;
    }

    // Must stay ahead of the session, whose initialiser uses it. Members are destroyed in reverse
    // order, so it also outlives the fixture's hold on the session.
    ManualScheduler scheduler;
    boost::shared_ptr<ViewedNodeSource> source = boost::make_shared<ViewedNodeSource>();
    // Built through the constructor, because ServerImpl::make would give a plain ServerImpl and
    // not the recording subclass.
    boost::shared_ptr<AuditRecordingSession> session =
        boost::make_shared<AuditRecordingSession>(configWith(R"({"allowAuditLogging": true})"), scheduler);
};

TEST_F(ServerImplAuditTest, ViewNotificationsBecomeTheEntriesOfTheirKind)
{
    using namespace NodeIDTypes;
    using Shape = ViewedNodeSource::Shape;
    // Ids 1 and 2 are of the same class and differ only in the folder flag, so action 0 must give
    // FolderOpen for the first and FileView for the second. Ids 60 and 70 in the cases are
    // deliberately not added.
    source->add(viewedId<ChannelNode_type>(1), Shape{true, false});
    source->add(viewedId<ChannelNode_type>(2), Shape{});
    source->add(viewedId<BrowseChannelNode_type>(3), Shape{});
    source->add(viewedId<PdfAttachment_type>(4), Shape{});
    source->add(viewedId<NotebookFile_type>(5), Shape{false, true});
    source->add(viewedId<NotebookFile_type>(6), Shape{});
    source->add(viewedId<Library_type>(7), Shape{});
    source->add(viewedId<Workspace_type>(8), Shape{});

    struct Case {
        const char* name;
        NodeIDPtr id;
        // A plain number, cast at the call, so that a row can also hold an action the session does
        // not know, such as 5 or 9.
        int action;
        std::optional<AuditLog::ActionType> written; // none: nothing written
        // Tells which of the entry's two ids must carry the viewed id; the other must then be
        // empty.
        bool asLibrary = false;
    };
    // For a library the action plays no part: 0, 1 and 9 all give LibraryOpen, and id 70 does so
    // without resolving. Channel content with unknown action 5 writes nothing. A notebook file
    // counts only when its node resolves and has a channel parent, so id 5 is written while 6 and
    // 60 are not.
    const std::vector<Case> cases = {
        {"view of a folder", viewedId<ChannelNode_type>(1), 0, AuditLog::FolderOpen},
        {"view of a document", viewedId<ChannelNode_type>(2), 0, AuditLog::FileView},
        {"e-mail", viewedId<ChannelNode_type>(2), 1, AuditLog::FileEmail},
        {"open in", viewedId<ChannelNode_type>(2), 2, AuditLog::FileOpenIn},
        {"e-mail warning", viewedId<ChannelNode_type>(2), 3, AuditLog::FileEmailWarn},
        {"open-in warning", viewedId<ChannelNode_type>(2), 4, AuditLog::FileOpenInWarn},
        {"unknown action", viewedId<ChannelNode_type>(2), 5, std::nullopt},
        {"browse channel node", viewedId<BrowseChannelNode_type>(3), 2, AuditLog::FileOpenIn},
        {"pdf attachment", viewedId<PdfAttachment_type>(4), 0, AuditLog::FileView},
        {"notebook file in a channel", viewedId<NotebookFile_type>(5), 1, AuditLog::FileEmail},
        {"notebook file of the device", viewedId<NotebookFile_type>(6), 0, std::nullopt},
        {"notebook file that does not resolve", viewedId<NotebookFile_type>(60), 0, std::nullopt},
        {"library, e-mailed", viewedId<Library_type>(7), 1, AuditLog::LibraryOpen, true},
        {"library, unknown action", viewedId<Library_type>(7), 9, AuditLog::LibraryOpen, true},
        {"library that does not resolve", viewedId<Library_type>(70), 0, AuditLog::LibraryOpen, true},
        {"workspace", viewedId<Workspace_type>(8), 0, std::nullopt},
    };
    CoreLogCapture capture;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The session is shared by all rows and its entries pile up, so each row is judged by the
        // growth since this count.
        const std::size_t before = session->entries().size();
        session->nodeWasViewed(c.id, static_cast<NodeViewedAction>(c.action), "why");
        const auto entries = session->entries();
        if (!c.written) {
            EXPECT_EQ(entries.size(), before);
            continue;
        }
        // Has to stop the test on failure, since back() on an empty vector is undefined.
        ASSERT_EQ(entries.size(), before + 1);
        const auto& entry = entries.back();
        EXPECT_EQ(entry.type, *c.written);
        EXPECT_EQ(entry.message, "why");
        EXPECT_EQ(entry.channelNode, c.asLibrary ? "" : c.id->toString());
        EXPECT_EQ(entry.library, c.asLibrary ? c.id->toString() : "");
    }
    // Covers the whole loop, including ids 60 and 70: a notebook file or library that does not
    // resolve is not reported, unlike the channel content in the next test.
    EXPECT_TRUE(capture.onChannel("RecentGroupFactory").empty());
}

TEST_F(ServerImplAuditTest, ChannelContentThatDoesNotResolveIsReportedAndNotWritten)
{
    CoreLogCapture capture;
    const NodeIDPtr id = viewedId<NodeIDTypes::ChannelNode_type>(404);
    session->nodeWasViewed(id, NodeViewedAction::View, "");
    EXPECT_TRUE(session->entries().empty());
    const auto lines = capture.onChannel("RecentGroupFactory");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, "ERROR");
    EXPECT_EQ(lines[0].message, "Received a nodeWasViewed message for a nodeID (" + id->toString()
                                    + ") that isn't available from NodeFactory! Will not write it to the audit log");
}

TEST_F(ServerImplAuditTest, WithoutADataStoreEntriesAreDroppedAndTheJobEnds)
{
    Zyr::ChannelContainer::GetChannel("Server")->SetThreshold(Zyr::Channel::DEBUG);
    CoreLogCapture capture;
    // A real session is needed here, because the recording subclass overrides the very method that
    // drops the entry.
    const auto real = ServerImpl::make(configWith(R"({"allowAuditLogging": true})"), scheduler);
    real->writeAuditLogEntry(AuditLog::Search, "text", {}, {});
    EXPECT_EQ(capture.matching("Tried to write an audit log message before the datastore was available.").size(),
              1u);

    real->sendAuditLogsAndUpdateSecurityPolicies();
    const auto aborted = capture.matching(" -- aborting send of audit logs.");
    ASSERT_EQ(aborted.size(), 1u);
    EXPECT_EQ(aborted[0].level, "WARN");
    // The whole line is compared, with the server's part built by the same formatter. The cast
    // picks the formatting of the Server base.
    EXPECT_EQ(aborted[0].message, "DataStore is not available on Server: "
                                      + fmt::format("{}", static_cast<const Server&>(*real))
                                      + " -- aborting send of audit logs.");
    // Nothing was armed: no later run logs again.
    scheduler.advance(std::chrono::seconds(31));
    // Work that the advanced clock may have put on a queue has to finish first; otherwise a second
    // line could come after the count and be missed.
    EXPECT_TRUE(drainNamedQueues());
    EXPECT_EQ(capture.matching(" -- aborting send of audit logs.").size(), 1u);
    real->shutdown();
}

TEST_F(ServerImplAuditTest, APolicyWithoutAuditLoggingWritesAndLogsNothing)
{
    // With the threshold this low, an empty channel means that nothing was logged, not that a
    // debug line was filtered out.
    Zyr::ChannelContainer::GetChannel("Server")->SetThreshold(Zyr::Channel::DEBUG);
    CoreLogCapture capture;
    const auto real = ServerImpl::make(configWith(R"({"allowAuditLogging": false})"), scheduler);
    // The same call as in the test before, again without a data store. There it leaves a line
    // about the missing store; here the policy stops it without a word on the channel.
    real->writeAuditLogEntry(AuditLog::Search, "text", {}, {});
    EXPECT_TRUE(capture.onChannel("Server").empty());
    real->shutdown();
}

TEST_F(ServerImplAuditTest, AScheduledRunDoesNothingOnceTheSessionIsGone)
{
    CoreLogCapture capture;
    auto real = ServerImpl::make(configWith(R"({"allowAuditLogging": true})"), scheduler);
    // Made while the session lives, then run twice: once after shutdown with the object still
    // held, and once after the test has let go of it.
    const ServerImpl::ScheduleAuditLogAndSecurityPolicySync task(real->getHandle());
    real->shutdown();
    EXPECT_NO_THROW(task());
    real.reset();
    EXPECT_NO_THROW(task());
    // A run that reached the job would have logged this line, as the session has no data store.
    // Its absence shows that the task stopped earlier.
    EXPECT_TRUE(capture.matching("aborting send of audit logs").empty());
}

} // namespace
