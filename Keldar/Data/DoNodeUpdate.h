#pragma once
// DoNodeUpdate: applies one node file of a sync run on the index-update
// queue: reads the node and its parsed text, writes the node into the
// index, queues its document data when the device does not hold it
// current, and finishes the run's item, exactly once on every path. The
// node file is deleted, and the node acknowledged, by the run once an index
// commit covers the write; a node file still on disk has therefore not been
// durably applied, and a replay applies it again.
//
// The node file: one JSON value (the server's node object), one byte, any
// bytes up to the next ":", then optionally a gzip stream of the parsed
// text. The parsed text is never loaded whole: the node holds a stream that
// decompresses from the decrypting file stream while the index reads it.
//
// A copyable function object; each copy is run at most once.

#include "Keldar/Server/ServerRef.h"
#include "Ostrum/FileSystem.h"

#include <cstdint>
#include <boost/shared_ptr.hpp>

#include <string>

class Node;
class SyncAck;
class SyncIndexImpl;

class DoNodeUpdate : public HasDataStoreRef {
public:
    DoNodeUpdate(const boost::shared_ptr<SyncIndexImpl>& syncIndex, const Zyr::filesystem::path& nodeFile,
                 const std::string& changeType, const boost::shared_ptr<SyncAck>& ackCollector,
                 const boost::shared_ptr<DataStore>& dataStore);
    DoNodeUpdate(const DoNodeUpdate& other) = default;
    ~DoNodeUpdate() override;

    void operator()();

    // The node, or empty when the file was not applied (the item is then
    // finished already).
    boost::shared_ptr<Node> readNodeAndContent();
    void updateIndex(const boost::shared_ptr<Node>& node);
    void queueDownloadIfNeeded(const boost::shared_ptr<Node>& node);
    void finishItem();

private:
    boost::shared_ptr<SyncIndexImpl> syncIndex_;
    Zyr::filesystem::path nodeFile_;
    std::string changeType_;
    boost::shared_ptr<SyncAck> ackCollector_;
    std::string latestFileHash_;
    bool finished_ = false;
    bool applied_ = false;
    std::int64_t appliedId_ = 0;
    std::int64_t appliedSyncTime_ = 0;
};
