#pragma once
// UploadQueueImpl: the upload queue of one data store, kept in the folder
// "UploadQueue" below the store: "Items/<uuid>" holds each item's record
// (JSON, KeyType::NodeState, replaced safely) and "QueueData/<uuid>" its
// copy of the document (KeyType::BinaryData, written under a temporary
// name and renamed).
//
// Crash safety: a copy is whole before its record exists, and a record goes
// before its copy, so every record found at start-up names a copy that was
// complete when it was written (a copy missing all the same stays queued and
// fails visibly when sent). Replacing a node's item writes the new copy and
// record before removing the old ones; two records of one node found at
// start-up keep the newer. Copies without a record and body files left in
// the post-data folder's "updateRequests" are deleted at start-up.
//
// One lock guards the items and every file operation; any thread may call.

#include "Keldar/Data/UploadQueue.h"
#include "Keldar/Data/UploadQueueItem.h"
#include "Keldar/Server/ServerRef.h"

#include <boost/enable_shared_from_this.hpp>
#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <mutex>
#include <vector>

class UploadQueueImpl : public UploadQueue,
                        public HasDataStoreRef,
                        public boost::enable_shared_from_this<UploadQueueImpl> {
public:
    static constexpr const char* FolderName = "UploadQueue";

    // Loads the records of the store's queue folder.
    explicit UploadQueueImpl(const boost::shared_ptr<DataStore>& dataStore);
    ~UploadQueueImpl() override;

    void enqueue(const boost::shared_ptr<Node>& node, const std::string& ancestorHash) override;
    std::vector<boost::shared_ptr<UploadQueueItem>> getUploadItems() const override;
    boost::shared_ptr<UploadQueueItem> findItemByServerSideNodeID(const boost::shared_ptr<Node>& node) const override;
    void discardItem(const boost::shared_ptr<UploadQueueItem>& item) override;
    void itemFailed(const boost::shared_ptr<UploadQueueItem>& item) override;
    void saveItem(const UploadQueueItem& item) override;

    const boost::filesystem::path& getFolder() const { return folder_; }

private:
    void load();
    // The items, made from the loaded records on first use (an item's weak
    // reference to its queue can be had only once the queue is owned);
    // under the lock.
    std::vector<boost::shared_ptr<UploadQueueItem>>& ownedItems() const;
    void writeRecord(const UploadQueueItem& item) const;
    void removeFiles(const UploadQueueItem& item) const;

    const boost::filesystem::path folder_;
    mutable std::mutex mutex_;
    mutable std::vector<boost::shared_ptr<UploadQueueItem>> items_;
    mutable std::vector<UploadQueueItem::Fields> loaded_;
    mutable bool itemsOwned_ = false;
    std::int64_t nextSequence_ = 1;
};
