#pragma once
// A data store double for upload tests: it hands out the upload queue a
// test makes over it and a pending-upload lister that records the names
// added; and the local documents such a queue uploads, their bytes kept
// through the storage gateway as downloads are.

#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Data/NodeData/NodeData.h"
#include "Keldar/Data/NodeData/NodeDataHandle.h"
#include "Keldar/Data/NodeSource/PendingUploadLister.h"
#include "Keldar/Data/UploadQueue.h"
#include "Keldar/Data/UploadQueueItem.h"
#include "Keldar/Data/tests/NodeComponentDoubles.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>

#include <mutex>
#include <string>
#include <vector>

namespace VelmorTest {

class RecordingUploadLister : public PendingUploadLister {
public:
    NodeIDListPtr filterChildren(NodeIDPtr, const NodeIDList& children) override
    {
        return boost::make_shared<NodeIDList>(children);
    }
    void addItem(UploadQueueItem item) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        added_.push_back(item.getName());
    }
    void update(std::vector<boost::shared_ptr<UploadQueueItem>>) override {}
    NodeIDListPtr pendingUploadsForNode(const NodeID&) override { return boost::make_shared<NodeIDList>(); }

    std::vector<std::string> added() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return added_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> added_;
};

class UploadStore : public FakeDataStore {
public:
    boost::shared_ptr<UploadQueue> getUploadQueue() override { return uploadQueue; }
    boost::shared_ptr<PendingUploadLister> getPendingUploadLister() override { return lister; }

    // A local document of the value and title with these bytes, in the
    // folder; the store's node data names it from then on. `source` makes
    // it a local copy of that server document, `destination` the folder a
    // new one goes to.
    NodePtr localDocument(const boost::filesystem::path& folder, NodeID::value_t value, const std::string& title,
                          const std::string& bytes, NodeIDPtr destination, NodeIDPtr source = {})
    {
        const boost::filesystem::path path = folder / (std::to_string(value) + "-" + title);
        boost::filesystem::create_directories(path.parent_path());
        LocalStorage().openWrite(Zyr::Crypto::KeyType::BinaryData, path,
                                 [&bytes](const OutputStreamPtr& stream) { stream->get() << bytes; });
        const auto node
            = boost::make_shared<Node>(NodeIDConcreteType<NodeIDTypes::LocalFile_type>(value), title);
        node->setContentType("text/plain");
        node->setSourceIDPtr(source);
        if (destination) {
            node->setUploadDestination(destination);
        }
        nodeDataFactory->handle = boost::make_shared<NodeDataHandle>(
            boost::make_shared<NodeData>(node->getID(), path, false, node), boost::shared_future<NodeDataInfo>());
        return node;
    }

    boost::shared_ptr<UploadQueue> uploadQueue;
    boost::shared_ptr<RecordingUploadLister> lister = boost::make_shared<RecordingUploadLister>();
};

} // namespace VelmorTest
