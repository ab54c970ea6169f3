#pragma once
// Node items over a real data store: a session logged in to the loopback
// device-API server (encryption on), channel nodes written to the store's
// index as a sync writes them, documents downloaded from the server by the
// store's own download queue. Channels carry their own policies:
//   1 "open": open-in, copy and move allowed;
//   2 "closed": open-in forbidden, copy and move allowed;
//   3 "openInOnly": open-in allowed, neither copy nor move.

#include "Pontrel/ModelExtensions/NodeItem.h"
#include "Pontrel/application/InteropInit.h"

#include "Keldar/Data/NodeData/NodeData.h"
#include "Keldar/Data/NodeData/NodeDataFactory.h"
#include "Keldar/Data/NodeData/NodeDataHandle.h"
#include "Keldar/Data/NodeSource/NodeIndex.h"
#include "Keldar/Data/tests/SyncControllerRecorder.h"
#include "Keldar/JSON/JsonWrapper.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/DataPaths.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/BrowseLoopbackTestSupport.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/NodeItemCore2.h"
#include "TestSupport/Loopback/FileDownloadModel.h"
#include "TestSupport/Loopback/SecurityPolicyModel.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <set>
#include <string>

namespace VelmorTest {

class NodeItemStoreTest : public LoggedInLoopbackTest {
protected:
    enum Channel { Open = 1, Closed = 2, OpenInOnly = 3 };

    NodeItemStoreTest() { Pontrel::InteropInit::load(); }
    ~NodeItemStoreTest() override
    {
        closeStore();
        stopSession();
        Pontrel::NodeItem::setNodeItemFactory(nullptr);
    }

    void startStore()
    {
        for (const char* flag : {"allowOpenIn", "allowTwoWaySync", "allowCopyAction", "allowMoveAction"}) {
            serverPolicy.setMember(flag, "true");
        }
        serverPolicy.setMember("extendedConfiguration", R"({"channelConfigs": {
            "open": {"id": 1, "nsthread": 1, "securityPolicy": {"allowOpenIn": true, "allowTwoWaySync": true,
                "allowCopyAction": true, "allowMoveAction": true}},
            "closed": {"id": 2, "nsthread": 2, "securityPolicy": {"allowOpenIn": false, "allowTwoWaySync": true,
                "allowCopyAction": true, "allowMoveAction": true}},
            "openInOnly": {"id": 3, "nsthread": 3, "securityPolicy": {"allowOpenIn": true, "allowTwoWaySync": true,
                "allowCopyAction": false, "allowMoveAction": false}}}})");
        DataStoreImpl::Makers makers = DataStoreImpl::defaultMakers();
        makers.syncController = [](const DataStorePtr&) { return boost::make_shared<SyncControllerRecorder>(); };
        ASSERT_NO_FATAL_FAILURE(loginAndOpenStore(makers));
        ASSERT_TRUE(pumpMainLoopUntil([&] {
            const SecurityPolicyConstPtr policy = session->getSecurityPolicy();
            return policy && policy->getAllowOpenIn() && policy->getExtendedConfiguration();
        }));
    }

    // A channel node of the session as a sync indexes it; a document's
    // bytes are what the server serves for it.
    NodePtr document(NodeID::value_t id, const std::string& title, std::optional<NodeID::value_t> parent,
                     const std::string& bytes, int channel = Open,
                     const std::string& contentType = "application/octet-stream")
    {
        files.setDocument(id, bytes);
        return indexed(id, {{"name", title}, {"nodeType", "FILE"}, {"contentType", contentType},
                            {"size", std::to_string(bytes.size())}},
                       parent, channel);
    }
    NodePtr folder(NodeID::value_t id, const std::string& title, std::optional<NodeID::value_t> parent,
                   int channel = Open)
    {
        return indexed(id, {{"name", title}, {"nodeType", "FOLDER"}}, parent, channel);
    }

    std::shared_ptr<Pontrel::NodeItem> itemOf(const NodePtr& node)
    {
        return NodeItemCore2::createWithPtr(node->getIDPtr());
    }

    // Asks for the document's data and waits until the download queue has
    // stored it (encrypted) on the device.
    void download(const NodePtr& node)
    {
        const NodeDataHandlePtr handle = store->getNodeDataFactory()->getNodeData(*node);
        ASSERT_TRUE(handle);
        ASSERT_TRUE(pumpMainLoopUntil([&] { return handle->getData()->isFilePresent(); }, std::chrono::seconds(30)));
        ASSERT_TRUE(drainNamedQueues());
    }

    // The item's list of children once the index has given all of them;
    // the item is kept observed, as a view that shows it does, so the list
    // stays.
    Pontrel::NodeItem::List listed(const std::shared_ptr<Pontrel::NodeItem>& item, std::size_t count)
    {
        watchers.subscribe(item->childrenUpdated, [](const std::shared_ptr<Pontrel::NodeItem>&) {});
        Pontrel::NodeItem::List list;
        EXPECT_TRUE(pumpMainLoopUntil(
            [&] {
                list = item->children();
                return list.size() == count;
            },
            std::chrono::seconds(30)))
            << item->title() << " lists " << list.size();
        return list;
    }

    // Every path below the non-secure folder.
    static std::set<std::string> nonsecureEntries()
    {
        std::set<std::string> entries;
        const boost::filesystem::path base = DataPaths::getNonsecureFilePath();
        boost::system::error_code error;
        for (boost::filesystem::recursive_directory_iterator it(base, error), end; !error && it != end;
             it.increment(error)) {
            entries.insert(it->path().lexically_relative(base).string());
        }
        return entries;
    }

    SecurityPolicyModel serverPolicy{server, model};
    FileDownloadModel files{server, model};
    Pontrel::SubscriptionsEx watchers;

private:
    NodePtr indexed(NodeID::value_t id, nlohmann::json json, std::optional<NodeID::value_t> parent, int channel)
    {
        json["nsthread"] = channel;
        if (parent) {
            json["channelParent"] = *parent;
        }
        const auto node = boost::make_shared<Node>(*NodeID::makeChannelNodeID(id), JsonWrapper(json.dump()), session);
        store->getNodeIndex()->writeNode(node, NodeIndex::NoMetadataMerge(), true);
        return node;
    }
};

} // namespace VelmorTest
