// The node index's writes, deletes, commits, consistency test and rebuild.
#include "Keldar/Data/NodeSource/NodeIndexImpl.h"

#include "Keldar/Application.h"
#include "Keldar/Data/Metadata.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeCache.h"
#include "Keldar/Data/NodeFactory.h"
#include "Keldar/Data/NodeSource/IndexWriterManager.h"
#include "Keldar/Data/Search.h"
#include "Keldar/Workflow/NodeEvents.h"
#include "Ostrum/Debug/Assert.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/Debug.h"
#include "Ostrum/FileSystem.h"
#include "Ostrum/Stopwatch.h"
#include "Ostrum/StdRegex.h"
#include "Ostrum/Task/WorkQueue.h"
#include "Ostrum/UUID.h"
#include "Tarsik/LuceneHelpers.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <fmt/format.h>

namespace {

const char* const kIndexWritesChannel = "NodeIndex";
const char* const kIndexCheckChannel = "NodeIndexImpl";

using IndexMode = IndexWriterManager::CommitMode;
using IndexedWriter = IndexWriterManager::IndexWriterPtr;

// The node factory has a cache of its own beside nodeCache_. Both must drop a changed or deleted
// node, or one of them would go on giving out the old one.
void decacheFromNodeFactory(const NodeID& id)
{
    NodeFactory::sharedPtr()->getNodeCache().decache(id.clone());
}

} // namespace

// Writes a node that may lack what only the index knows. A node not indexed yet is written as it
// is, in Idle mode; for a known one the local values are carried over to the new node first.
void NodeIndexImpl::writeNode(NodePtr node)
{
    Zyr::Assert(BOOST_CURRENT_FUNCTION, __FILE__, __LINE__,
                "node->getID().getType() == NodeIDTypes::ChannelNode::type()", node->getID().isChannelNode());
    const NodePtr stored = getNode(node->getID());
    if (!stored) {
        writeNode(node, NoMetadataMerge(), false);
        return;
    }
    // The user's marks and the first-seen time live only here, not on the
    // server: the indexed copy's win.
    Metadata merged(node->getMetadata());
    // Only the user part is replaced; the rest of the metadata stays as it came with the new node.
    merged.setUserMetadata(stored->getMetadata().getUserMetadata());
    node->setAddedTime(stored->getAddedTime());
    node->setIsFirstAdd(false);
    node->setMetadata(merged, false);
}

void NodeIndexImpl::writeNode(NodePtr node, NoMetadataMerge, bool commitNow)
{
    writeAndTell(node, commitNow ? IndexMode::Immediate : IndexMode::Idle);
}

// For callers that write many nodes and commit once themselves, through commit or syncFinished,
// which spares a commit for each node.
void NodeIndexImpl::writeNodeCommittedByCaller(NodePtr node)
{
    writeAndTell(node, IndexMode::None);
}

// The index is updated before the node is cached and announced, so a listener that answers the
// notice by searching finds the new document.
void NodeIndexImpl::writeAndTell(const NodePtr& node, IndexMode mode)
{
    updateNode(node, mode);
    addNodeToCache(node);
    announceWritten(node);
}

// Gathers written nodes so that a burst costs one task. Of three quick writes, the first finds the
// list empty and posts the task, while the second and third only append; the task then announces
// all three in the order written.
void NodeIndexImpl::announceWritten(const NodePtr& node)
{
    // The task captures this shared reference and not the index, so the list stays valid even if
    // the index is destroyed before the task runs.
    const boost::shared_ptr<PendingAnnouncements> pending = announcements_;
    bool first = false;
    {
        std::lock_guard<std::mutex> lock(pending->mutex);
        first = pending->nodes.empty();
        pending->nodes.push_back(node);
    }
    if (!first) {
        return;
    }
    WorkQueue::sharedInstance().performOnMainWorkerThread([pending] {
        std::vector<NodePtr> nodes;
        {
            std::lock_guard<std::mutex> lock(pending->mutex);
            // Takes the whole list and leaves it empty, so the next write posts a new task. The
            // notices are sent after the lock is released: a listener that writes a node comes
            // back into announceWritten and would otherwise block on the same mutex.
            nodes.swap(pending->nodes);
        }
        for (const NodePtr& written : nodes) {
            // Caught for each node, so one failing listener does not cost the remaining nodes
            // their notices.
            try {
                written->sendNodePropertiesUpdated();
            } catch (...) {
                ZYR_LOG_EXCEPTION(kIndexWritesChannel, "Could not announce a written node");
            }
        }
    });
}

void NodeIndexImpl::updateNode(const NodePtr& node, IndexMode mode)
{
    const boost::shared_ptr<IndexWriterManager> manager = writerManager_.get();
    try {
        const Lucene::DocumentPtr document = node->createLuceneDocument();
        node->minimiseSize();
        // Without a writer the write is dropped, and this return also skips the decaching and the
        // parent's expiry below, as the index has not changed.
        if (!manager) {
            return;
        }
        manager->withIndexWriter(mode, [&](const IndexedWriter& writer) {
            // Deletes the documents with this id's term and adds the new one as a single step, so
            // writing a node again leaves one document and a search does not find the id missing
            // in between.
            writer->updateDocument(node->getID().getValueTerm(), document);
        });
    } catch (const Lucene::LuceneException& e) {
        ZYR_LOG_EXCEPTION(kIndexWritesChannel, fmt::format("Error updating document in index: {0} : {1}", *node,
                                                           Lucene::toUTF8(e.getError())));
    } catch (const std::exception& e) {
        ZYR_LOG_EXCEPTION(kIndexWritesChannel,
                          fmt::format("Error updating document in index: {0} : {1}", *node, e.what()));
    }
    decacheFromNodeFactory(node->getID());
    maybeExpireParent(node);
}

void NodeIndexImpl::remove(const NodeID& nodeID)
{
    Zyr::Assert(BOOST_CURRENT_FUNCTION, __FILE__, __LINE__,
                "nodeID.getType() == NodeIDTypes::ChannelNode::type() || nodeID.getType() == "
                "NodeIDTypes::FormInstance::type()",
                nodeID.isChannelNode() || nodeID.isFormInstance());
    const boost::shared_ptr<IndexWriterManager> manager = writerManager_.get();
    if (!manager) {
        return;
    }
    // Deleted from the index before the caches: in the other order, a getNode between the two
    // steps could read the node back and cache it again.
    manager->withIndexWriter(IndexMode::Immediate,
                             [&](const IndexedWriter& writer) { writer->deleteDocuments(nodeID.getValueTerm()); });
    removeNodeFromCache(nodeID);
    decacheFromNodeFactory(nodeID);
    getApp()->raiseEvent(boost::make_shared<NodeEvents::NodeDeleted>(nodeID.clone()), DispatchType::WorkerThread);
}

void NodeIndexImpl::commit()
{
    if (const boost::shared_ptr<IndexWriterManager> manager = writerManager_.get()) {
        // The empty function writes nothing; the Immediate mode alone makes the manager commit
        // what earlier calls left uncommitted.
        manager->withIndexWriter(IndexMode::Immediate, [](const IndexedWriter&) {});
    }
}

void NodeIndexImpl::syncFinished()
{
    const boost::shared_ptr<IndexWriterManager> manager = writerManager_.get();
    if (!manager) {
        return;
    }
    bool committed = false;
    try {
        // Mode None because the function commits by itself, and does so before maybeMerge, so the
        // sync's writes are already saved if merging fails.
        committed = manager->withIndexWriter(IndexMode::None, [](const IndexedWriter& writer) {
            writer->commit();
            writer->maybeMerge();
        });
    } catch (const Lucene::LuceneException& e) {
        ZYR_LOG_EXCEPTION(kIndexWritesChannel,
                          fmt::format("Unexpected exception when optimizing index at the end of a sync: {0}",
                                      Lucene::toUTF8(e.getError())));
        return;
    } catch (...) {
        ZYR_LOG_EXCEPTION(kIndexWritesChannel, "Unexpected exception when optimizing index at the end of a sync");
        return;
    }
    // The folders set aside by rebuilds are given up only once the new index is on disk. After an
    // exception or a false result they stay until a later sync.
    if (committed) {
        removeSetAsideFolders();
    }
}

// Deletes the folders that rebuild renamed, found beside the index by name. Failures are logged
// and otherwise ignored, so leftovers are tried again after the next sync.
void NodeIndexImpl::removeSetAsideFolders()
{
    // Only names a rebuild makes: the index folder's, "-" and a UUID.
    const std::string prefix = indexPath_.filename().string() + "-";
    static const std::regex uuidForm("[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}");
    const boost::filesystem::path folder = indexPath_.parent_path();
    boost::system::error_code error;
    std::vector<boost::filesystem::path> found;
    // The error_code forms keep an unreadable folder from throwing. Matches are collected first
    // and removed after the loop, so the directory does not change while it is being listed.
    for (boost::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        // The first test means "starts with the prefix", and the rest must be a UUID in full. The
        // live folder NodeIndex lacks the dash and a folder like NodeIndex-old fails the pattern,
        // so both are kept.
        if (name.rfind(prefix, 0) == 0 && std::regex_match(name.substr(prefix.size()), uuidForm)) {
            found.push_back(entry->path());
        }
    }
    if (error) {
        ZYR_WARN(kIndexWritesChannel, "Could not list {0} for old indexes: {1}", folder.string(), error.message());
    }
    for (const boost::filesystem::path& old : found) {
        boost::system::error_code removeError;
        Zyr::filesystem::remove_all(old, removeError);
        if (removeError) {
            ZYR_WARN(kIndexWritesChannel, "Could not remove old index {0}: {1}", old.string(), removeError.message());
        }
    }
}

// Answers from the last open's result first; only an opened index is tried with a query. That
// query matches every document, and its results do not matter: an index with no documents passes,
// and a LuceneException fails it.
bool NodeIndexImpl::isConsistent()
{
    const OpenFailureReason reason = openFailureReason_.load();
    if (reason != OpenedWithWriter) {
        ZYR_WARN(kIndexCheckChannel, "Index {0} is not consistent as opening failed with {1}", indexPath_.string(),
                 static_cast<int32_t>(reason));
        return false;
    }
    const Stopwatch stopwatch;
    ZYR_WARN(kIndexCheckChannel, "Checking node index with query {0}", indexPath_.string());
    bool consistent = true;
    try {
        const Search search(Search::Programmatic(), Lucene::newLucene<Lucene::MatchAllDocsQuery>(), Search::NodeOrder,
                            Search::Ascending, Search::DEFAULT_MAX_RESULTS);
        listResultsFor(search);
    } catch (const Lucene::LuceneException&) {
        ZYR_LOG_EXCEPTION(kIndexWritesChannel,
                          "LuceneException caught trying to check consistency of index with query");
        consistent = false;
    }
    ZYR_WARN(kIndexCheckChannel, "Done checking node index in {0} ms",
             Time::toString(std::chrono::duration_cast<Time::Milliseconds>(stopwatch.Elapsed())));
    return consistent;
}

// Replaces the index by an empty one. The old folder is renamed and not deleted, and syncFinished
// removes it once the new index is committed.
void NodeIndexImpl::rebuild()
{
    if (const boost::shared_ptr<IndexWriterManager> manager = writerManager_.get()) {
        // Shut down before the rename, so that the old writer is finished with the folder before
        // it moves. From the reset until open sets a new manager, reads find nothing and writes
        // are dropped.
        manager->shutdown();
        writerManager_.reset();
    }
    // A refused index may already be gone: the writer manager's recovery
    // deletes it on its second failed open. Then there is nothing to set
    // aside, and the open below starts the new index all the same.
    if (boost::filesystem::exists(indexPath_)) {
        // The random UUID keeps the name from clashing with an earlier set-aside folder, and the
        // form "-" plus UUID is what removeSetAsideFolders looks for; the two must change
        // together.
        const std::string setAside = indexPath_.string() + "-" + UUID::makeRandom().toString();
        Zyr::filesystem::rename(indexPath_, setAside);
    }
    open();
}
