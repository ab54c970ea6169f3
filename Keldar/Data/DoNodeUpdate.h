#pragma once
// DoNodeUpdate: applies one node file of a sync run on the index-update
// queue: reads the node and its parsed text, writes the node into the
// index, queues its document data when the device does not hold it
// current, and finishes the run's item, exactly once on every path. The
// node file is deleted, and the node acknowledged, by the run once an index
// commit covers the write; a node file still on disk has therefore not been
// durably applied, and a replay applies it again.
//
// The node file (or its body held in memory): one JSON value (the
// server's node object), one byte, any bytes up to the next ":", then
// optionally a gzip stream of the parsed text. The parsed text is never loaded whole: the node holds a stream that
// decompresses from the decrypting file stream while the index reads it.
//
// A copyable function object; each copy is run at most once. A batch of
// the run uses the steps instead: apply, then release, then finishItem.

#include "Keldar/Data/DownloadQueue.h"
#include "Keldar/Server/ServerRef.h"
#include "Ostrum/FileSystem.h"

#include <cstdint>
#include <boost/shared_ptr.hpp>

#include <string>
#include <vector>

class Node;
class SyncAck;
class SyncIndexImpl;

class DoNodeUpdate : public HasDataStoreRef {
public:
    // With a body, the node file's content held in memory is read instead
    // of the file (then none is deleted).
    DoNodeUpdate(const boost::shared_ptr<SyncIndexImpl>& syncIndex, const Zyr::filesystem::path& nodeFile,
                 const std::string& changeType, const boost::shared_ptr<SyncAck>& ackCollector,
                 const boost::shared_ptr<DataStore>& dataStore,
                 boost::shared_ptr<const std::string> body = boost::shared_ptr<const std::string>());
    DoNodeUpdate(const DoNodeUpdate& other) = default;
    ~DoNodeUpdate() override;

    void operator()();

    // The batch's steps. apply reads the node file and writes the node into
    // the index, adding the download it needs to `downloads` rather than
    // queueing it; release hands an applied file to the run (an unapplied
    // one is deleted), and finishItem then ends the item.
    void apply(std::vector<DownloadQueue::QueuedDownload>& downloads);
    void release();
    // Ends the item leaving a file not released yet on disk, for a replay.
    void finishKeepingFile();

    // The node, or empty when the file was not applied (the item is then
    // finished already).
    boost::shared_ptr<Node> readNodeAndContent();
    void updateIndex(const boost::shared_ptr<Node>& node);
    void queueDownloadIfNeeded(const boost::shared_ptr<Node>& node);
    // Whether the node's data must be fetched.
    bool needsDownload(const boost::shared_ptr<Node>& node);
    void finishItem();

private:
    boost::shared_ptr<SyncIndexImpl> syncIndex_;
    Zyr::filesystem::path nodeFile_;
    boost::shared_ptr<const std::string> body_;
    std::string changeType_;
    boost::shared_ptr<SyncAck> ackCollector_;
    std::string latestFileHash_;
    bool finished_ = false;
    bool released_ = false;
    bool applied_ = false;
    // Set by apply: where the download the node needs goes.
    std::vector<DownloadQueue::QueuedDownload>* downloads_ = nullptr;
    std::int64_t appliedId_ = 0;
    std::int64_t appliedSyncTime_ = 0;
};
