#pragma once
// NodeDataInfoManager: reads and writes the NodeDataInfo record of a node
// data file. The record of data file F/doc1 lives in F/Info/doc1, stored
// through LocalStorage with KeyType::NodeState; every write goes to a new
// temporary file that is renamed over the info file, so a reader sees the
// whole old record or the whole new one, never a part.
//
// Stateless: make one wherever needed (always held by a shared pointer).
// Every operation except readIfExists posts one task to the work queue's
// sequential queue, shared by all managers, so the tasks of all managers
// run one at a time in the order posted: a read posted after an update of
// the same file sees the update, and the read-then-write of the
// hash-updating tasks never interleaves with another write. Any thread may
// call any operation. Tasks catch and log every exception themselves
// (channels "NodeDataInfoWrite", "NodeDataInfoReadOrCreate",
// "NodeDataInfoUpdateHash", "NodeDataInfoRegenerate", "NodeDataInfoRemove").
//
// Limit: a task running on the sequential queue must not wait on a future
// from read(): the read's task queues behind it and the wait never ends.

#include "Keldar/Data/NodeData/NodeDataInfo.h"

#include <boost/enable_shared_from_this.hpp>
#include <boost/filesystem/path.hpp>
#include <boost/thread/future.hpp>

class NodeDataInfoManager;
typedef boost::shared_ptr<NodeDataInfoManager> NodeDataInfoManagerPtr;

class NodeDataInfoManager : public boost::enable_shared_from_this<NodeDataInfoManager> {
public:
    static NodeDataInfoManagerPtr make();

    // The record of the data file, read on the sequential queue; when no
    // info file exists one is made first, holding only the SHA-1 of the
    // data file's plain content (read as its local data folder says it is
    // stored, see LocalDataFolders; any other file with
    // KeyType::BinaryData). A corrupt or
    // unreadable info file (or a failed write) leaves the future with a
    // broken promise.
    boost::shared_future<NodeDataInfo> read(const boost::filesystem::path& dataFile);
    // The record as stored now, read on the caller's thread without the
    // queue's ordering (it may miss writes still queued); null when there is
    // no info file or it cannot be read. Never creates one.
    NodeDataInfoPtr readIfExists(const boost::filesystem::path& dataFile);
    // Queues writing `info` as the data file's record, replacing any.
    void update(const boost::filesystem::path& dataFile, const NodeDataInfo& info);
    // Queues recomputing the digest; only the digest changes, and nothing is
    // written when it is unchanged.
    void updateHashOnly(const boost::filesystem::path& dataFile);
    // Queues: when the content's digest differs from the record's, a new
    // record with the new digest whose parent is the whole old record.
    void createNewGenerationIfChanged(const boost::filesystem::path& dataFile);
    // Queues deleting the info file; a missing one is no error.
    void remove(const boost::filesystem::path& dataFile);

    // The data file's folder / "Info" / the data file's name. A regular file
    // named "Info" in its place is deleted and the folder made instead; an
    // absent folder is left to the writer. An empty path throws
    // std::runtime_error.
    static boost::filesystem::path getInfoPath(const boost::filesystem::path& dataFile);

private:
    NodeDataInfoManager() = default;
};
