/*
 * Points the process-wide application, node factory and upload action at doubles owned by one bed,
 * so that an editing manager runs against files in a scratch folder. A file node goes into two
 * tables keyed by the text of its identity: one resolves the node, the other its data handle.
 * Managers made by the bed share its data store and are kept until teardown, which cleans up their
 * documents first and detaches the shared objects afterwards. Both tables lock on each access,
 * because watcher threads may look things up while the test changes them. Since the bed sets
 * global state, two must not be alive together.
 */
#pragma once
// A scratch data store for the editing manager and its documents: nodes
// resolved from a table, plain node data files with their recorded hashes,
// a recording local store and upload action, and watchers at a fiftieth of
// their pace. The working folder is <scratch>/store/WorkingFolder.

#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeClass.h"
#include "Keldar/Data/NodeData/NodeData.h"
#include "Keldar/Data/NodeData/NodeDataHandle.h"
#include "Keldar/Data/NodeFactory.h"
#include "Keldar/Data/NodeIDTypes.h"
#include "Keldar/Data/NodeSource/NodeSource.h"
#include "Keldar/Data/tests/NodeComponentDoubles.h"
#include "Keldar/JSON/JsonWrapper.h"
#include "Keldar/Server/EditingManager.h"
#include "Keldar/Server/tests/EditingWatcherPace.h"
#include "Keldar/tests/TestApplication.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/FileWatcherOSX.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/Task/WorkQueue.h"
#include "TestSupport/TestSupport.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <boost/thread/future.hpp>

#include <map>
#include <mutex>

namespace VelmorTest {

using EditingChannelNodeID = NodeIDConcreteType<NodeIDTypes::ChannelNode_type>;

// The nodes of the table, by text form; any other identity resolves to none.
class EditingNodeTable : public NodeSource {
public:
    // An unknown identity gives a null pointer. The result is a shared pointer copied under the
    // lock, so the node stays alive for the caller even if forget() runs straight after.
    NodePtr getNode(const NodeID& id) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = nodes_.find(id.toString());
        return found == nodes_.end() ? NodePtr() : found->second;
    }
    void put(const NodePtr& node)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        nodes_[node->getID().toString()] = node;
    }
    // Forgetting an absent identity does nothing. A forgotten node also drops out of ids(), so the
    // bed's destructor makes no cleanup call for it.
    void forget(const NodeID& id)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        nodes_.erase(id.toString());
    }
    // Returns a snapshot, so callers loop without holding the lock. The mutex is not recursive:
    // calling out with it held would deadlock as soon as the callee came back to getNode().
    std::vector<NodeIDPtr> ids()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<NodeIDPtr> result;
        for (const auto& entry : nodes_) {
            result.push_back(entry.second->getIDPtr());
        }
        return result;
    }

private:
    std::mutex mutex_;
    std::map<std::string, NodePtr> nodes_;
};

// One handle per node, by text form; none for other nodes.
class EditingNodeDataFactory : public FakeNodeDataFactory {
public:
    NodeDataHandlePtr getNodeData(const Node& node) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = handles_.find(node.getID().toString());
        return found == handles_.end() ? NodeDataHandlePtr() : found->second;
    }
    // Replaces an earlier handle for the same identity. Whoever already fetched the old one keeps
    // it, with the hash recorded at that time.
    void put(const NodeID& id, const NodeDataHandlePtr& handle)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        handles_[id.toString()] = handle;
    }

private:
    std::mutex mutex_;
    std::map<std::string, NodeDataHandlePtr> handles_;
};

// Members are destroyed in reverse order, so the managers go before the table and stores, and the
// scratch folder goes last.
struct EditingTestBed {
    EditingTestBed()
    {
        // Made on the main thread before the watchers' threads reach them.
        WorkQueue::sharedInstance();
        EventBus::sharedInstance();
        boost::filesystem::create_directories(scratch / "store");
        // Node data lives beside the store, not in it, so a node's data file and its working copy
        // are separate files.
        boost::filesystem::create_directories(scratch / "data");
        dataStore->basePath = scratch / "store";
        dataStore->nodeDataFactory = nodeData;
        dataStore->workspaceSource = workspaces;
        localStore->stored = boost::make_shared<Node>(NodeIDConcreteType<NodeIDTypes::LocalFile_type>(900), "stored");
        TestApplication::instance().setServer(nullptr);
        TestApplication::instance().setDataStore(dataStore);
        TestApplication::instance().setLocalDataStore(localStore);
        RecordingUploadAction::install(log);
        NodeFactory::setSharedInstance(factory);
        // The factory is given the table's bare address, so the destructor has to unregister it
        // before the table is destroyed.
        factory->registerNodeSourceFor(&table, NodeClasses::ChannelNode);
        useFastEditingWatchers();
        // The parent folder that fileNode() names in "channelParent".
        table.put(boost::make_shared<Node>(EditingChannelNodeID(7), JsonWrapper(R"({"name": "Plans", "nodeType": "FOLDER"})"),
                                           boost::shared_ptr<Server>()));
    }
    ~EditingTestBed()
    {
        // No uploader thread outlives the test.
        RecordingUploadAction::holdNow = false;
        // These flags are static, so a value left set by a test would carry over to the next bed.
        RecordingUploadAction::refuseNow = false;
        // Every manager is asked about every node, opened or not: two managers and three nodes
        // make six calls. This has to come before the application loses its data stores below.
        for (const EditingManagerPtr& each : managers) {
            for (const NodeIDPtr& id : table.ids()) {
                each->cleanupDocument(id);
            }
        }
        factory->unregister(static_cast<const NodeSource*>(&table));
        TestApplication::instance().setServer(nullptr);
        TestApplication::instance().setDataStore(nullptr);
        TestApplication::instance().setLocalDataStore(nullptr);
    }

    // A file node under folder 7, its data file holding the content (none
    // when the content is not given), its recorded hash that of the content.
    NodePtr fileNode(NodeID::value_t value, const std::string& name, const boost::optional<std::string>& content,
                     const std::string& writable = "true", const boost::shared_ptr<Server>& server = {})
    {
        // Doubled braces come out as single ones. With writable "true" the text ends in 123456,
        // "writable": true}; with an empty string it ends in 123456}, leaving the key absent
        // rather than false. The name is inserted unescaped, so it must already be valid inside a
        // JSON string.
        const std::string json = fmt::format(
            R"({{"name": "{0}", "nodeType": "FILE", "channelParent": 7, "binaryLastModifiedTime": 1700000123456{1}}})",
            name, writable.empty() ? std::string() : ", \"writable\": " + writable);
        const NodePtr node = boost::make_shared<Node>(EditingChannelNodeID(value), JsonWrapper(json), server);
        table.put(node);
        setData(node, content);
        return node;
    }

    // The node's stored data becomes the content (absent: no file).
    void setData(const NodePtr& node, const boost::optional<std::string>& content)
    {
        // Named by identity, so nodes with equal names do not collide and a second call for one
        // node overwrites its file.
        const boost::filesystem::path file = scratch / "data" / node->getID().toString();
        boost::optional<std::string> hash;
        if (content) {
            writeFile(file, *content);
            // Read back from the file, so this must follow the write.
            hash = LocalStorage().hashOfFile(file, Zyr::Crypto::KeyType::Unencrypted);
        } else {
            // Removing a file that does not exist is no error. The hash stays unset, and the
            // handle below still carries the path.
            boost::filesystem::remove(file);
        }
        const auto data = boost::make_shared<NodeData>(node->getID(), file, false, node);
        // The future is already fulfilled, so readers never wait for the hash; sharing it lets
        // several of them read the result.
        nodeData->put(node->getID(),
                      boost::make_shared<NodeDataHandle>(
                          data, boost::make_ready_future(NodeDataInfo(nullptr, hash, false, boost::none)).share()));
    }

    EditingManagerPtr makeManager()
    {
        manager = EditingManager::make(dataStore);
        // A later call replaces manager, but the earlier one stays alive here for the destructor
        // to clean up.
        managers.push_back(manager);
        return manager;
    }

    boost::filesystem::path workingFolder() const { return scratch / "store" / "WorkingFolder"; }
    boost::filesystem::path copyOf(const NodePtr& node) const
    {
        return boost::filesystem::path(node->getFileName(workingFolder().string(), true));
    }
    // Every call of the recording doubles so far that is an upload.
    std::vector<std::string> uploads() const
    {
        std::vector<std::string> result;
        for (const std::string& call : log->calls()) {
            // Searching backwards from position 0 can match only at the start, so an entry with
            // this text further in is left out.
            if (call.rfind("UploadAction(", 0) == 0) {
                result.push_back(call);
            }
        }
        return result;
    }

    TempDir scratch;
    // Must stay above workspaces and localStore, whose initialisers take this pointer.
    CallLogPtr log = boost::make_shared<CallLog>();
    boost::shared_ptr<FakeDataStore> dataStore = boost::make_shared<FakeDataStore>();
    boost::shared_ptr<EditingNodeDataFactory> nodeData = boost::make_shared<EditingNodeDataFactory>();
    boost::shared_ptr<FakeWorkspaceSource> workspaces = boost::make_shared<FakeWorkspaceSource>(log);
    boost::shared_ptr<FakeLocalDataStore> localStore = boost::make_shared<FakeLocalDataStore>(log);
    NodeFactoryPtr factory = boost::make_shared<NodeFactory>();
    EditingNodeTable table;
    EditingManagerPtr manager;
    std::vector<EditingManagerPtr> managers;
};

} // namespace VelmorTest
