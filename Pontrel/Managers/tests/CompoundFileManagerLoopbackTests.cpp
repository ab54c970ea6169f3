// Outlook message nodes opened end to end: the message is served by the
// loopback server, fetched by the download queue into the encrypted store,
// and expanded by the bridge's compound-file manager when the core asks.

#include "Pontrel/Managers/CompoundFileManager.h"
#include "Pontrel/application/ApplicationServices.h"
#include "Pontrel/application/BridgeEventBus.h"
#include "Pontrel/application/EventBusStatics.h"
#include "Pontrel/application/KeldarEventBusDispatcher.h"
#include "Pontrel/generated/Wrappers/Events_app.h"
#include "Pontrel/application/InteropInit.h"
#include "Pontrel/application/Managers.h"

#include "Keldar/Data/DownloadQueue.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeData/NodeData.h"
#include "Keldar/Data/NodeData/NodeDataFactory.h"
#include "Keldar/Data/NodeData/NodeDataHandle.h"
#include "Keldar/Data/NodeSource/BridgeDelegateNodeSource.h"
#include "Keldar/Data/tests/SyncControllerRecorder.h"
#include "Keldar/Workflow/LoginStatus.h"
#include "Keldar/Workflow/NodeEvents.h"
#include "Ostrum/EventBus.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Application/ApplicationOSX.h"
#include "Halvik/Async/MainRunLoop.h"
#include "Halvik/Async/WorkQueues.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/BrowseLoopbackTestSupport.h"
#include "TestSupport/FilesUnder.h"
#include "TestSupport/Loopback/FileDownloadModel.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/MainLoopHelpers.h"
#include "TestSupport/Outlook/MsgBuilder.h"
#include "TestSupport/Outlook/SharedChainMessage.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <map>
#include <set>
#include <iterator>

using namespace std::chrono_literals;

namespace {

namespace fs = boost::filesystem;

constexpr std::int64_t messageId = 4101;
constexpr std::int64_t messageTime = 1577836800000;

// Byte i is (13 * i + salt) mod 251, so salt 's' (115) starts 115, 128, 141. The run repeats after
// 251 bytes, and the salts used here differ at the same offset, so swapped attachments show up in
// a comparison. The cast to unsigned char keeps a negative char from wrapping the unsigned sum.
std::string mailPattern(std::size_t size, char salt)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 13 + static_cast<unsigned char>(salt)) % 251);
    }
    return bytes;
}

Halvik::ByteArray mailBytes(const std::string& text)
{
    return Halvik::ByteArray(text.begin(), text.end());
}

std::string asText(const Halvik::ByteArray& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// Reads in binary mode so that bytes compare exactly. A file that cannot be opened yields an empty
// string and no error, so a missing file appears as a mismatch against non-empty expected bytes.
std::string fileBytes(const fs::path& path)
{
    std::ifstream in(path.string(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// If stat fails, the zeroed struct gives 0, which matches neither 0600 nor 0700. The mask drops
// the file type bits, so a regular file with st_mode 0100600 gives 0600.
unsigned modeOf(const fs::path& path)
{
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

struct Attachment {
    std::string name;
    std::string bytes;
    std::string mimeTag;
};

// The message of the story: six attachments, among them an embedded
// message, a climbing name and two images of the same name.
struct QuarterlyReview {
    // Salts and sizes differ so that a file written from the wrong attachment is caught by its
    // bytes and its length. The sizes return later as the expected node sizes.
    const std::string summary = mailPattern(3000, 's');
    const std::string data = mailPattern(9000, 'd');
    const std::string profile = "export PATH=/evil\n";
    const std::string scan1 = mailPattern(700, '1');
    const std::string scan2 = mailPattern(800, '2');
    const std::string notes = "inner notes";

    // The attachment order here is the order in which the tests index the member nodes: 0
    // summary.pdf, 1 the embedded message, 2 data.csv, 3 the climbing name, 4 and 5 the scans.
    // Inserting one in the middle shifts members[1] and members[2] and changes the expected count
    // of six.
    std::string build() const
    {
        VelmorTest::MsgBuilder builder;
        auto& message = builder.message();
        message.unicode(0x0037, "Q3 review")
            .binary(0x1013, mailBytes("<p>Charts <img src=\"cid:scan1@lab.test\"> and "
                                      "<img src=\"cid:scan2@lab.test\"></p>"));
        message.attachment().binary(0x3701, mailBytes(summary)).unicode(0x3707, "summary.pdf").unicode(0x370E, "application/pdf");
        auto& nested = message.attachment().embeddedMessage();
        nested.unicode(0x0037, "Re: figures").string8(0x1000, "See the notes.");
        nested.attachment().binary(0x3701, mailBytes(notes)).unicode(0x3707, "notes.txt").unicode(0x370E, "text/plain");
        message.attachment().binary(0x3701, mailBytes(data)).unicode(0x3707, "data.csv").unicode(0x370E, "text/csv");
        message.attachment().binary(0x3701, mailBytes(profile)).unicode(0x3707, "../../.profile");
        message.attachment()
            .binary(0x3701, mailBytes(scan1))
            .unicode(0x3707, "scan.jpg")
            .unicode(0x370E, "image/jpeg")
            .unicode(0x3712, "scan1@lab.test");
        message.attachment()
            .binary(0x3701, mailBytes(scan2))
            .unicode(0x3707, "scan.jpg")
            .unicode(0x370E, "image/jpeg")
            .unicode(0x3712, "scan2@lab.test");
        return asText(builder.build());
    }
};

class CompoundFileLoopbackTest : public VelmorTest::LoggedInLoopbackTest {
protected:
    ~CompoundFileLoopbackTest() override
    {
        // Handles are released while their store is still open, and the store is closed before its
        // session is stopped. Standing in the destructor, this also runs after a test that left
        // early through an ASSERT.
        handles.clear();
        closeStore();
        stopSession();
    }

    DataStoreImpl::Makers makers()
    {
        DataStoreImpl::Makers made = DataStoreImpl::defaultMakers();
        // The lambda captures this copy instead of the fixture, so it shares ownership of the
        // recorder and does not depend on the fixture's lifetime.
        const boost::shared_ptr<SyncControllerRecorder> recorder = controller;
        made.syncController = [recorder](const DataStorePtr&) { return recorder; };
        made.nodeIndex = [](const DataStorePtr&) { return boost::make_shared<VelmorTest::FakeNodeIndex>(); };
        return made;
    }

    // The ASSERT macros leave just the function they stand in, so a test has to wrap this call in
    // ASSERT_NO_FATAL_FAILURE, or it would go on without a store.
    void start()
    {
        // The login's own events are handled before the store is set: one
        // handled later would take this store's first clean-up before the
        // test has made what an earlier run left.
        DataStoreImpl::setMakers(makers());
        ASSERT_NO_FATAL_FAILURE(login());
        ASSERT_TRUE(VelmorTest::drainNamedQueues());
        ASSERT_TRUE(VelmorTest::drainQueues({Pontrel::EventBusStatics::workQueue(), Halvik::WorkQueues::Main()}));
        ASSERT_NO_FATAL_FAILURE(openStore());
        Pontrel::InteropInit::load();
        ASSERT_TRUE(Pontrel::ApplicationServices::instance()->managers->compoundFileManager);
    }

    // The channel path is built from the title: "Q3 review.msg" becomes "/Finance/Q3 review.msg",
    // the prefix of the member paths expected later. The fixed modification time lets a test see
    // that members take it over from the message.
    static NodePtr messageNode(std::int64_t id, const std::string& title)
    {
        const auto node = boost::make_shared<Node>(*NodeID::makeChannelNodeID(id), title);
        node->setNodeType(Node::NODE_TYPE_FILE);
        node->setContentType("application/vnd.ms-outlook");
        node->setChannelPath("/Finance/" + title);
        node->setBinaryLastModifiedTime(messageTime);
        return node;
    }

    struct Served {
        std::int64_t id;
        std::string title;
        std::string bytes;
    };

    // Serves the messages, holds their data open, fetches them together and
    // waits until the processing of each has ended.
    std::vector<NodeDataPtr> openMessages(const std::vector<Served>& messages)
    {
        std::vector<NodePtr> nodes;
        std::vector<NodeDataPtr> datas;
        for (const Served& served : messages) {
            // The document has to be on the server before its download is queued. The handle stays
            // in the fixture until its destruction, which holds the data open through the test.
            files.setDocument(served.id, served.bytes);
            nodes.push_back(messageNode(served.id, served.title));
            const NodeDataHandlePtr handle = store->getNodeDataFactory()->getNodeData(*nodes.back());
            handles.push_back(handle);
            datas.push_back(handle->getData());
        }
        const boost::shared_ptr<DownloadQueue> queue = store->getDownloadQueue();
        std::atomic<bool> queued{false};
        // One worker task queues the whole batch, so the downloads are requested back to back. The
        // task refers to locals of this frame, hence the wait for the flag before the function
        // goes on.
        WorkQueue::sharedInstance().performOnMainWorkerThread([&] {
            for (const NodePtr& node : nodes) {
                queue->queueDownloadFor(node->getIDPtr(), RequestPriority::High, node, false);
            }
            queued = true;
        });
        EXPECT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return queued.load(); }));
        for (const NodeDataPtr& data : datas) {
            EXPECT_TRUE(ended(data));
        }
        return datas;
    }

    NodeDataPtr openMessage(std::int64_t id, const std::string& title, const std::string& bytes)
    {
        return openMessages({{id, title, bytes}}).front();
    }

    // Processed or failed alone does not mean the end: data that was processed once keeps such a
    // flag while it may be running again, so a run under way is excluded too. The main loop turns
    // during the wait, and a timeout after 60 seconds gives false.
    static bool ended(const NodeDataPtr& data)
    {
        return VelmorTest::pumpMainLoopUntil(
            [&] { return (data->isFileProcessed() || data->isFailed()) && !data->isProcessing(); }, 60s);
    }

    // Opens a node's data: the store starts processing an unopened member
    // itself; anything else is started here. Waits for the end.
    NodeDataPtr process(const NodePtr& node)
    {
        const NodeDataHandlePtr handle = store->getNodeDataFactory()->getNodeData(*node);
        handles.push_back(handle);
        const NodeDataPtr data = handle->getData();
        // The flags are tested and the run is started in one task on the worker thread, so a run
        // the store has begun by then is not started twice. The data is captured by value, as this
        // function does not wait for the task itself.
        WorkQueue::sharedInstance().performOnMainWorkerThread([data] {
            if (!data->isProcessing() && !data->isFileProcessed() && !data->isFailed()) {
                data->startProcessing();
            }
        });
        // Two waits tell two failures apart: a run that does not begin within 30 seconds is
        // reported here, one that begins but does not finish is reported by the next check. A
        // quick run may be over already, hence the other two flags.
        EXPECT_TRUE(VelmorTest::pumpMainLoopUntil(
            [&] { return data->isProcessing() || data->isFileProcessed() || data->isFailed(); }, 30s));
        EXPECT_TRUE(ended(data));
        return data;
    }

    // Starts another run over processed data; true when it ended without
    // error.
    static bool reprocess(const NodeDataPtr& data)
    {
        // Data that was processed before already satisfies ended(), so the restart is awaited
        // first; otherwise the result of the earlier run could be taken for the new one.
        std::atomic<bool> restarted{false};
        WorkQueue::sharedInstance().performOnMainWorkerThread([data, &restarted] {
            data->startProcessing();
            restarted = true;
        });
        EXPECT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return restarted.load(); }, 30s));
        return ended(data) && data->isFileProcessed() && !data->isFailed();
    }

    fs::path expansionRoot() const { return storeFolder / "CompoundFileManager"; }
    // Mirrors the layout on disk: node 4101 with hash h expands into
    // CompoundFileManager/expandedNodes/ChannelNode-4101/h under the store folder. Another hash
    // gives another folder for the same node.
    fs::path expansionOf(const NodeID& id, const std::string& hash) const
    {
        return expansionRoot() / "expandedNodes" / id.fileName() / hash;
    }
    // Falls back to the folder name an expansion gets when no hash is known, so the result fits
    // expansionOf() as it is. The answer can change during a test, once the store has recorded the
    // file.
    std::string dataHash(const NodePtr& node) const
    {
        const auto info = store->getNodeDataFactory()->getNodeDataInfoIfFileAndDataExist(node);
        return info && info->getDataHash() ? *info->getDataHash() : std::string("unknown-hash");
    }

    // Walks from the message's attachments node to its children and keeps their order. A message
    // without a list and one with an empty list both give an empty vector, so a test that needs
    // the difference checks getAttachmentsNodeID() itself.
    std::vector<NodePtr> attachmentsOf(const NodeDataPtr& data) const
    {
        std::vector<NodePtr> members;
        const NodeIDPtr list = data->getNode()->getAttachmentsNodeID();
        if (!list) {
            return members;
        }
        const auto source = store->getBridgeDelegateNodeSource();
        const NodePtr folder = source->getNode(*list);
        EXPECT_TRUE(folder && folder->getTitle() == "Attachments");
        if (const NodeIDListPtr children = source->listChildrenFor(*list)) {
            for (const NodeIDPtr& child : *children) {
                members.push_back(source->getNode(*child));
            }
        }
        return members;
    }

    // What the "Failed to process <key>" line carries.
    static std::string failureOf(const VelmorTest::HalvikLogCapture& log, const std::string& key)
    {
        // The first matching line decides, as both handlers return. Rethrowing the stored
        // exception recovers its type. "nothing logged" also serves as the value that polling
        // tests wait to see replaced.
        for (const auto& line : log.matching("Failed to process " + key)) {
            try {
                std::rethrow_exception(line.error);
            } catch (const Halvik::BaseError& error) {
                return error.description();
            } catch (...) {
                return "not a BaseError";
            }
        }
        return "nothing logged";
    }

    VelmorTest::FileDownloadModel files{server, model};
    boost::shared_ptr<SyncControllerRecorder> controller = boost::make_shared<SyncControllerRecorder>();
    std::vector<NodeDataHandlePtr> handles;
};

} // namespace

TEST_F(CompoundFileLoopbackTest, AMessageOpensAsItsPageWithSafelyNamedAttachmentsAndMemberNodes)
{
    ASSERT_NO_FATAL_FAILURE(start());
    // What a crashed run left is gone before the first expansion.
    const fs::path stale = expansionRoot() / "expandedNodes" / "ChannelNode-77" / "unknown-hash" / "old.pdf";
    // Made after start() and before the first message opens; if it survived, the complete file
    // listing below would contain old.pdf.
    fs::create_directories(stale.parent_path());
    std::ofstream(stale.string()) << "decrypted long ago";
    const QuarterlyReview review;
    const NodeDataPtr data = openMessage(messageId, "Q3 review.msg", review.build());
    ASSERT_TRUE(data->isFileProcessed());
    ASSERT_FALSE(data->isFailed());

    const NodePtr message = data->getNode();
    // The data hash, or "unknown-hash" when the store's record of the file
    // was not written yet as the expansion began.
    const fs::path folder = data->getReadPath().parent_path();
    EXPECT_TRUE(folder == expansionOf(message->getID(), dataHash(message))
                || folder == expansionOf(message->getID(), "unknown-hash"))
        << folder;
    // Written names with their original bytes. "../../.profile" has its slashes replaced, giving
    // ".._.._.profile", and the second scan.jpg gets " (2)" before its extension. The embedded
    // message has no entry, as it leaves no file in this folder.
    const std::map<std::string, std::string> written{{"summary.pdf", review.summary},
                                                     {"data.csv", review.data},
                                                     {".._.._.profile", review.profile},
                                                     {"scan.jpg", review.scan1},
                                                     {"scan (2).jpg", review.scan2}};
    std::vector<std::string> expectedFiles{(folder / "__index.html").string()};
    for (const auto& [name, bytes] : written) {
        SCOPED_TRACE(name);
        expectedFiles.push_back((folder / name).string());
        EXPECT_EQ(fileBytes(folder / name), bytes);
        EXPECT_EQ(modeOf(folder / name), 0600u);
    }
    // The listing is compared as a complete sorted list, so an extra file fails as well as a
    // missing one. Taken as a path, "../../.profile" would climb from the hash folder to
    // expandedNodes/.profile, which lies under the listed root.
    std::sort(expectedFiles.begin(), expectedFiles.end());
    EXPECT_EQ(VelmorTest::filesUnder(expansionRoot()), expectedFiles);
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_FALSE(fs::exists(storeFolder / ".profile"));

    EXPECT_EQ(data->getReadPath(), folder / "__index.html");
    EXPECT_FALSE(data->isDataEncrypted());
    const std::string page = fileBytes(folder / "__index.html");
    EXPECT_NE(page.find("src='scan.jpg'"), std::string::npos) << page;
    EXPECT_NE(page.find("src='scan (2).jpg'"), std::string::npos) << page;

    struct Member {
        std::string title;
        std::string contentType;
        std::string channelPath;
        std::int64_t size;
    };
    // The embedded message differs from the files: its title is its subject, its size is 0 and its
    // path is the outer message's, with no name appended. File sizes are those of the raw
    // attachments; the profile text has 18 bytes and, lacking a type, an empty content type.
    const std::vector<Member> expected{
        {"summary.pdf", "application/pdf", "/Finance/Q3 review.msg/summary.pdf", 3000},
        {"Re: figures", "application/outlook", "/Finance/Q3 review.msg", 0},
        {"data.csv", "text/csv", "/Finance/Q3 review.msg/data.csv", 9000},
        {".._.._.profile", "", "/Finance/Q3 review.msg/.._.._.profile", std::int64_t(review.profile.size())},
        {"scan.jpg", "image/jpeg", "/Finance/Q3 review.msg/scan.jpg", 700},
        {"scan (2).jpg", "image/jpeg", "/Finance/Q3 review.msg/scan (2).jpg", 800}};
    const std::vector<NodePtr> members = attachmentsOf(data);
    ASSERT_EQ(members.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].title);
        ASSERT_TRUE(members[i]);
        EXPECT_EQ(members[i]->getTitle(), expected[i].title);
        EXPECT_EQ(members[i]->getContentType(), expected[i].contentType);
        EXPECT_EQ(members[i]->getChannelPath(), expected[i].channelPath);
        EXPECT_EQ(members[i]->getSizeBytes(), expected[i].size);
        EXPECT_EQ(members[i]->getBinaryLastModifiedTime(), messageTime);
        EXPECT_TRUE(members[i]->getID().isCompoundFileMember());
    }

    // A file member reads its written file; the embedded message expands
    // into a folder of its own.
    const NodeDataPtr csv = process(members[2]);
    EXPECT_TRUE(csv->isFileProcessed() && !csv->isFailed());
    EXPECT_EQ(csv->getReadPath(), folder / "data.csv");
    const NodeDataPtr reply = process(members[1]);
    EXPECT_TRUE(reply->isFileProcessed() && !reply->isFailed());
    // The folder is keyed by the member's own ID, beside the outer message's folder. Finding
    // notes.txt there shows that the nested attachment was written too.
    const fs::path inner = expansionOf(members[1]->getID(), "unknown-hash");
    EXPECT_EQ(reply->getReadPath(), inner / "__index.html");
    EXPECT_EQ(fileBytes(inner / "notes.txt"), review.notes);
}

TEST_F(CompoundFileLoopbackTest, WhatCannotBeProcessedIsLoggedAndMarkedFailed)
{
    ASSERT_NO_FATAL_FAILURE(start());
    VelmorTest::HalvikLogCapture log;
    const NodeDataPtr data = openMessage(messageId, "Q3 review.msg", QuarterlyReview().build());
    ASSERT_TRUE(data->isFileProcessed());
    const std::vector<NodePtr> members = attachmentsOf(data);
    ASSERT_EQ(members.size(), 6u);

    // The cache goes with the login.
    Pontrel::ApplicationServices::instance()->eventBus->logout()->dispatch(Pontrel::Logout::make());
    const std::string key = members[2]->getID().fileName();
    // A reference to the live cache, so the wait sees it being emptied. The member is opened for
    // the first time after that: this case needs a member node whose cache entry is gone before
    // its processing starts.
    const auto& cache = Pontrel::ApplicationServices::instance()->managers->compoundFileManager->cachedInfo;
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return cache.isEmpty(); }, 30s));
    const NodeDataPtr orphan = process(members[2]);
    EXPECT_TRUE(orphan->isFailed());
    EXPECT_EQ(failureOf(log, key), "Could not find a processor for " + key);

    // A node that is neither a member nor a message.
    const auto text = boost::make_shared<Node>(*NodeID::makeChannelNodeID(4190), "plain.txt");
    text->setNodeType(Node::NODE_TYPE_FILE);
    text->setContentType("text/plain");
    const NodeDataHandlePtr textHandle = store->getNodeDataFactory()->getNodeData(*text);
    const NodeDataPtr textData = textHandle->getData();
    // The test raises the request itself, because the case is about the manager being asked for a
    // plain text node. startProcessing() comes first, so the data is in a run when the request
    // arrives.
    WorkQueue::sharedInstance().performOnMainWorkerThread([textData] {
        textData->startProcessing();
        EventBus::sharedInstance().raise(
            boost::make_shared<NodeEvents::CompoundFileNeedsProcessing>(textData->getNodeID().clone(), textData),
            DispatchType::WorkerThread);
    });
    EXPECT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return textData->isFailed(); }, 30s));
    // The log's lines reach the capture through the log's own thread.
    EXPECT_TRUE(VelmorTest::pumpMainLoopUntil(
        [&] { return failureOf(log, "ChannelNode-4190") != "nothing logged"; }, 30s));
    EXPECT_EQ(failureOf(log, "ChannelNode-4190"), "Could not find a processor for ChannelNode-4190");

    // Attachments without data: the page and an empty list.
    VelmorTest::MsgBuilder empty;
    // Both attachments have a name but no contents. Each is logged, which gives the count of two,
    // and left out, while the message itself succeeds with a list node that has no children.
    empty.message().unicode(0x0037, "Nothing attached really").string8(0x1000, "Body");
    empty.message().attachment().unicode(0x3707, "gone.pdf");
    empty.message().attachment().unicode(0x3707, "lost.txt");
    const NodeDataPtr hollow = openMessage(messageId + 2, "Hollow.msg", asText(empty.build()));
    EXPECT_TRUE(hollow->isFileProcessed() && !hollow->isFailed());
    EXPECT_TRUE(fs::exists(hollow->getReadPath()));
    ASSERT_TRUE(hollow->getNode()->getAttachmentsNodeID());
    EXPECT_TRUE(attachmentsOf(hollow).empty());
    EXPECT_EQ(log.matching("Error handling attachment").size(), 2u);

    // The attachments alone come to more than 13,500 bytes, so a file cut to 700 has lost most of
    // its contents. A separate ID keeps its data and log key apart from the earlier messages.
    const NodeDataPtr truncated = openMessage(messageId + 1, "Cut short.msg", QuarterlyReview().build().substr(0, 700));
    EXPECT_TRUE(truncated->isFailed());
    EXPECT_EQ(failureOf(log, truncated->getNode()->getID().fileName()), "UnsupportedFileType");
}

TEST_F(CompoundFileLoopbackTest, ProcessingTheSameDataAgainRewritesThePageAndReusesTheAttachmentFiles)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const NodeDataPtr data = openMessage(messageId, "Q3 review.msg", QuarterlyReview().build());
    ASSERT_TRUE(data->isFileProcessed());
    const NodePtr message = data->getNode();
    // The first run may have begun before the store recorded the data's
    // hash; once it has, every run of this data uses the one folder.
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return dataHash(message) != "unknown-hash"; }, 30s));
    // The node now reads its page: a new run still expands the message.
    ASSERT_TRUE(reprocess(data));
    const fs::path folder = expansionOf(message->getID(), dataHash(message));
    const fs::path page = folder / "__index.html";
    ASSERT_EQ(data->getReadPath(), page);

    const NodeIDPtr firstList = message->getAttachmentsNodeID();
    ASSERT_TRUE(firstList);
    std::set<std::string> firstMembers;
    for (const NodePtr& member : attachmentsOf(data)) {
        firstMembers.insert(member->getID().fileName());
    }
    ASSERT_EQ(firstMembers.size(), 6u);
    const std::vector<std::string> names{"summary.pdf", "data.csv", ".._.._.profile", "scan.jpg", "scan (2).jpg"};
    std::map<std::string, struct stat> before;
    // Five names for six members, as the embedded message has no file here. These results are the
    // baseline for the comparison after the next run.
    for (const std::string& name : names) {
        ASSERT_EQ(::stat((folder / name).c_str(), &before[name]), 0) << name;
    }
    const std::string firstPage = fileBytes(page);
    // The page is overwritten with a marker, because an untouched page would equal firstPage as
    // well. The temporary stream is closed at the end of the statement, before the next run
    // starts.
    std::ofstream(page.string(), std::ios::trunc) << "stale";

    ASSERT_TRUE(reprocess(data));
    EXPECT_EQ(data->getReadPath(), page);
    EXPECT_EQ(fileBytes(page), firstPage);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        struct stat after {};
        ASSERT_EQ(::stat((folder / name).c_str(), &after), 0);
        // The inode catches a file replaced by a new one, the modification time one rewritten in
        // place. The nanoseconds are compared because both runs can fall into the same second.
        EXPECT_EQ(after.st_ino, before[name].st_ino);
        EXPECT_EQ(after.st_mtim.tv_sec, before[name].st_mtim.tv_sec);
        EXPECT_EQ(after.st_mtim.tv_nsec, before[name].st_mtim.tv_nsec);
    }

    const NodeIDPtr secondList = message->getAttachmentsNodeID();
    ASSERT_TRUE(secondList);
    // A new run makes a new list and new member IDs, none of them among the six noted before,
    // although the files behind them are the same. The old IDs therefore had to be collected
    // before the run.
    EXPECT_NE(secondList->fileName(), firstList->fileName());
    const std::vector<NodePtr> members = attachmentsOf(data);
    ASSERT_EQ(members.size(), 6u);
    for (const NodePtr& member : members) {
        EXPECT_EQ(firstMembers.count(member->getID().fileName()), 0u) << member->getTitle();
    }
    const NodeDataPtr csv = process(members[2]);
    EXPECT_TRUE(csv->isFileProcessed() && !csv->isFailed());
    EXPECT_EQ(csv->getReadPath(), folder / "data.csv");
}

TEST_F(CompoundFileLoopbackTest, ThreeMessagesOpenedTogetherAllExpand)
{
    ASSERT_NO_FATAL_FAILURE(start());
    VelmorTest::HalvikLogCapture log;
    // Identical contents under three IDs leave the node ID as the part of the folder path that
    // keeps the expansions apart.
    const std::string bytes = QuarterlyReview().build();
    const std::vector<NodeDataPtr> opened =
        openMessages({{5001, "One.msg", bytes}, {5002, "Two.msg", bytes}, {5003, "Three.msg", bytes}});
    for (const NodeDataPtr& data : opened) {
        SCOPED_TRACE(data->getNode()->getTitle());
        EXPECT_TRUE(data->isFileProcessed() && !data->isFailed());
        EXPECT_EQ(attachmentsOf(data).size(), 6u);
        EXPECT_TRUE(fs::exists(data->getReadPath()));
    }
    // No attachment of any of them failed. Only the expansion's own lines
    // count: the other managers answer the same login (the user directory
    // warns that this server has none).
    for (const auto& line : log.lines()) {
        // A line of a compound-file category counts as a failure whatever its level, and is
        // reported with its text so that the cause can be read from the test output.
        if (line.category.find("CompoundFile") == std::string::npos) {
            continue;
        }
        std::string why;
        try {
            // A line can come without an error, and rethrow_exception() requires a non-null
            // pointer. Such a line is reported with an empty reason.
            if (line.error) {
                std::rethrow_exception(line.error);
            }
        } catch (const Halvik::BaseError& error) {
            why = error.debugDescription();
        }
        ADD_FAILURE() << line.message << " / " << why;
    }
}

TEST_F(CompoundFileLoopbackTest, TheFirstLoginOfARunRemovesWhatEarlierRunsExpanded)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const fs::path stale = expansionRoot() / "expandedNodes" / "ChannelNode-77" / "unknown-hash" / "old.pdf";
    fs::create_directories(stale.parent_path());
    std::ofstream(stale.string()) << "decrypted long ago";

    // start() has drained the login's own events, so this is the first login the opened store is
    // told of. The wait is for the whole root to go, beyond the one stale file.
    EventBus::sharedInstance().raise(boost::make_shared<LoginStatus::LoginSuccess>(nullptr), DispatchType::WorkerThread);
    EXPECT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return !fs::exists(expansionRoot()); }, 30s));

    const NodeDataPtr data = openMessage(messageId, "Q3 review.msg", QuarterlyReview().build());
    EXPECT_TRUE(data->isFileProcessed());
    EXPECT_TRUE(fs::exists(data->getReadPath()));
}

TEST_F(CompoundFileLoopbackTest, AnAttachedMessageFileOpensAsAMessage)
{
    ASSERT_NO_FATAL_FAILURE(start());
    VelmorTest::MsgBuilder outer;
    outer.message().unicode(0x0037, "Forwarding").string8(0x1000, "See the attached mail.");
    // A finished message file is stored here as ordinary attachment data, unlike
    // embeddedMessage(), which nests the message in the outer structure. No type is given, but the
    // name ends in .msg.
    outer.message().attachment().binary(0x3701, mailBytes(QuarterlyReview().build())).unicode(0x3707, "Q3 review.msg");
    const NodeDataPtr data = openMessage(messageId, "Forward.msg", asText(outer.build()));
    ASSERT_TRUE(data->isFileProcessed());
    const std::vector<NodePtr> members = attachmentsOf(data);
    ASSERT_EQ(members.size(), 1u);

    const NodeDataPtr attached = process(members[0]);
    EXPECT_TRUE(attached->isFileProcessed() && !attached->isFailed());
    // The attachment is a member of the outer message and a message in its own right, so it
    // expands into a folder under its own ID.
    const fs::path folder = expansionOf(members[0]->getID(), "unknown-hash");
    EXPECT_EQ(attached->getReadPath(), folder / "__index.html");
    EXPECT_EQ(fileBytes(folder / "data.csv"), QuarterlyReview().data);
    EXPECT_EQ(attachmentsOf(attached).size(), 6u);
}

TEST_F(CompoundFileLoopbackTest, AnOrderlyStopRemovesTheOpenStoresExpansions)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const NodeDataPtr data = openMessage(messageId, "Q3 review.msg", QuarterlyReview().build());
    ASSERT_TRUE(data->isFileProcessed());
    ASSERT_TRUE(fs::exists(data->getReadPath()));

    // The program's quit, which has no server of its own here: only the
    // hooks and the decrypted copies act on this store.
    ApplicationOSX program;
    program.quit();

    // The expansion root goes as a whole, while the store folder and the open store remain: the
    // decrypted copies are removed, not the data they came from.
    EXPECT_FALSE(fs::exists(expansionRoot()));
    EXPECT_TRUE(fs::exists(storeFolder));
    EXPECT_TRUE(store->getBridgeDelegateNodeSource());
    // The stop waits for the next run, which returns at once.
    EXPECT_TRUE(Halvik::MainRunLoop::shared().runUntil(Halvik::MainRunLoop::Clock::now() + 30s));
}

// Two hundred attachments whose data entries all name one 128 KiB chain: the
// reader refuses the file, so nothing of it reaches the disk (taken as it
// came, it would write 25 MB as two hundred files from a file of 200 KiB).
TEST_F(CompoundFileLoopbackTest, AMessageWhoseEntriesShareOneChainIsRefusedAndWritesNothing)
{
    ASSERT_NO_FATAL_FAILURE(start());
    VelmorTest::HalvikLogCapture log;
    const Halvik::ByteArray shared =
        VelmorTest::sharedChainMessage(VelmorTest::SharedChain::attachments, 200, 128 * 1024);
    const NodeDataPtr data = openMessage(messageId, "Shared.msg", asText(shared));
    EXPECT_TRUE(data->isFailed());
    const std::string key = data->getNode()->getID().fileName();
    EXPECT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return failureOf(log, key) != "nothing logged"; }, 30s));
    EXPECT_EQ(failureOf(log, key), "UnsupportedFileType");
    EXPECT_EQ(VelmorTest::filesUnder(expansionRoot()), std::vector<std::string>{});
    // The listing above covers files, so a folder left behind empty needs a check of its own.
    EXPECT_FALSE(fs::exists(expansionRoot() / "expandedNodes" / key));
    // No member node was made for it.
    EXPECT_TRUE(Pontrel::ApplicationServices::instance()->managers->compoundFileManager->cachedInfo.isEmpty());

    // Each chain named once: the message opens with its one attachment.
    const NodeDataPtr single = openMessage(
        messageId + 1, "Single.msg",
        asText(VelmorTest::sharedChainMessage(VelmorTest::SharedChain::attachments, 1, 128 * 1024)));
    EXPECT_TRUE(single->isFileProcessed() && !single->isFailed());
    const std::vector<NodePtr> members = attachmentsOf(single);
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0]->getTitle(), "part-0.bin");
    EXPECT_EQ(fs::file_size(single->getReadPath().parent_path() / "part-0.bin"), 128u * 1024u);
}

// An attachment that carries the page's own name is written under another
// one, and its member reads its own bytes, not the page.
TEST_F(CompoundFileLoopbackTest, AnAttachmentNamedLikeThePageKeepsItsOwnData)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const std::string attached = "<html><body>the attached page</body></html>";
    VelmorTest::MsgBuilder builder;
    builder.message().unicode(0x0037, "Pages").string8(0x1000, "The message body");
    builder.message()
        .attachment()
        .binary(0x3701, mailBytes(attached))
        .unicode(0x3707, "__index.html")
        .unicode(0x370E, "text/html");
    const NodeDataPtr data = openMessage(messageId, "Pages.msg", asText(builder.build()));
    ASSERT_TRUE(data->isFileProcessed() && !data->isFailed());
    const fs::path folder = data->getReadPath().parent_path();
    EXPECT_EQ(data->getReadPath(), folder / "__index.html");
    // The page must hold the body text and nothing of the attachment, which shows that neither was
    // written over the other.
    const std::string page = fileBytes(folder / "__index.html");
    EXPECT_NE(page.find("The message body"), std::string::npos) << page;
    EXPECT_EQ(page.find("the attached page"), std::string::npos) << page;
    // The page's name counts as taken, so the attachment gets the same " (2)" before its extension
    // as a repeated attachment name does.
    EXPECT_EQ(fileBytes(folder / "__index (2).html"), attached);

    const std::vector<NodePtr> members = attachmentsOf(data);
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0]->getTitle(), "__index (2).html");
    // The member has to be resolved by its written name; going by the original name would read the
    // page.
    const NodeDataPtr member = process(members[0]);
    EXPECT_TRUE(member->isFileProcessed() && !member->isFailed());
    EXPECT_EQ(member->getReadPath(), folder / "__index (2).html");
}
