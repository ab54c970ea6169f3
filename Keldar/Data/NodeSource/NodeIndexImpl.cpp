// The node index's life cycle, node cache, reads, child listing and search
// execution. Writes and maintenance are in NodeIndexMaintenance.cpp.
#include "Keldar/Data/NodeSource/NodeIndexImpl.h"

#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeClass.h"
#include "Keldar/Data/NodeSource/IndexWriterManager.h"
#include "Keldar/Data/NodeSource/SyncLibraries.h"
#include "Keldar/Data/Search.h"
#include "Keldar/Server/Server.h"
#include "Ostrum/CopyDir.h"
#include "Ostrum/Debug/Assert.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/Debug.h"
#include "Ostrum/Task/WorkQueue.h"
#include "Tarsik/LuceneDocReader.h"
#include "Tarsik/LuceneHelpers.h"
#include "Tarsik/SearchHitCollector.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <lucene++/Sort.h>
#include <lucene++/SortField.h>
#include <lucene++/TopFieldDocs.h>

#include <cstdlib>
#include <functional>

namespace {

const char* const kNodeIndexChannel = "NodeIndex";
// The folder's name under the data store's base path. Rebuild names the folders it sets aside
// after it, so changing it would leave both the present index and older set-aside folders where
// nothing looks for them.
const char* const kIndexFolderName = "NodeIndex";

using NodeIndexWriter = IndexWriterManager::IndexWriterPtr;

// A child-list stamp older than this is renewed when it is next asked for, so a listing goes stale
// after about five seconds even when no write touched the folder.
constexpr Time::SteadyDuration kChildListLifetime = std::chrono::seconds(5);

// Closes the searcher and its reader when a read ends, also by an exception;
// a failing close must not hide what the read threw.
class NodeIndexReaderCloser {
public:
    NodeIndexReaderCloser(Lucene::SearcherPtr searcher, Lucene::IndexReaderPtr reader)
        : searcher_(std::move(searcher)), reader_(std::move(reader))
    {
    }
    NodeIndexReaderCloser(const NodeIndexReaderCloser&) = delete;
    NodeIndexReaderCloser& operator=(const NodeIndexReaderCloser&) = delete;
    // The searcher goes first because it works on the reader. A searcher made over a given reader
    // does not close that reader itself, so both need a call. The catch is also needed because an
    // exception leaving a destructor ends the process.
    ~NodeIndexReaderCloser()
    {
        try {
            searcher_->close();
            reader_->close();
        } catch (...) {
            ZYR_LOG_EXCEPTION(kNodeIndexChannel, "Error closing an index reader");
        }
    }

private:
    Lucene::SearcherPtr searcher_;
    Lucene::IndexReaderPtr reader_;
};

// The two types whose documents can be read back from this index; getNodeFromIndex turns others
// away before it searches.
bool nodeIndexHoldsType(const NodeID& id)
{
    return id.isChannelNode() || id.isFormInstance();
}

using SearcherFunction = std::function<void(const Lucene::IndexReaderPtr&, const Lucene::IndexSearcherPtr&)>;

// Runs the function over a searcher of the index as written so far, closed
// after it; without a writer it does not run.
void withIndexSearcher(const boost::shared_ptr<IndexWriterManager>& manager, const SearcherFunction& function)
{
    // Callers set their result to its default before the call, since after this return, or during
    // a rebuild, that default is what they hand back.
    if (!manager) {
        return;
    }
    // The function runs inside withIndexWriter, so it should be brief. CommitMode::None is used
    // because a read has nothing to commit.
    manager->withIndexWriter(IndexWriterManager::CommitMode::None, [&](const NodeIndexWriter& writer) {
        const Lucene::IndexReaderPtr reader = writer->getReader();
        const Lucene::IndexSearcherPtr searcher = Lucene::newLucene<Lucene::IndexSearcher>(reader);
        // Declared after the reader and searcher, and alive until the function has returned or
        // thrown. The function must not keep either of them for later use, as both are closed
        // here.
        const NodeIndexReaderCloser closer(searcher, reader);
        function(reader, searcher);
    });
}

} // namespace

NodeIndexImpl::NodeIndexImpl(const boost::shared_ptr<DataStore>& dataStore, Clock clock)
    : HasDataStoreRef(dataStore), indexPath_(dataStore->getBasePath() / kIndexFolderName), clock_(std::move(clock))
{
    registerAsNodeSource(NodeClasses::ChannelNode);
    registerAsChildLister(NodeClasses::ChannelNode);
}

NodeIndexImpl::~NodeIndexImpl() = default;

void NodeIndexImpl::init()
{
    Zyr::Component::init();
    open();
}

// Opens the index for init and again for rebuild. The result is left in two places: writerManager_
// for the operations and openFailureReason_ for isConsistent. On both failure paths writerManager_
// is not touched, so a caller that reopens must have reset it before, as rebuild does.
void NodeIndexImpl::open()
{
    // The lowest version belongs to one opened index. After a rebuild the old number would be
    // wrong, so getMinimumVersionNumber must search again.
    minimumVersionKnown_ = false;
    if (!segmentFilesPresent()) {
        openFailureReason_ = MissingSegmentFiles;
        return;
    }
    const auto manager = boost::make_shared<IndexWriterManager>(indexPath_);
    try {
        manager->init();
    } catch (const Lucene::LuceneException&) {
        // The manager has logged the failure and flagged it for recovery. A
        // refused index must not fail the login: the sync's verification
        // sees the reason and rebuilds the index.
        openFailureReason_ = WriterOpenFailed;
        return;
    }
    // Published only after init succeeded, so other threads never get a manager that failed to
    // open.
    writerManager_ = manager;
    openFailureReason_ = OpenedWithWriter;
}

// Tells a damaged index folder from one that is not there yet. An existing folder must hold both
// segments.gen and at least one numbered segments file, such as segments_1a; without either, open
// stops before a writer is made.
bool NodeIndexImpl::segmentFilesPresent() const
{
    if (!boost::filesystem::exists(indexPath_)) {
        // No folder means a new index, not a damaged one. Rebuild depends on this: it renames the
        // folder away and then calls open, which has to get past this test.
        return true;
    }
    if (!Zyr::filesystem::findFileMatching(indexPath_, "segments\\.gen")) {
        ZYR_WARN(kNodeIndexChannel, "Index at {0} is missing segments.gen file", indexPath_.string());
        return false;
    }
    if (!Zyr::filesystem::findFileMatching(indexPath_, "segments_[0-9a-z]+")) {
        ZYR_WARN(kNodeIndexChannel, "Index at {0} is missing segments_xx file", indexPath_.string());
        return false;
    }
    return true;
}

void NodeIndexImpl::shutdown()
{
    // Works on its own copy of the reference, so a rebuild on another thread cannot free the
    // manager during the call. Failures are logged and swallowed so that the base class's shutdown
    // below runs in any case.
    if (const boost::shared_ptr<IndexWriterManager> manager = writerManager_.get()) {
        try {
            manager->shutdown();
        } catch (...) {
            ZYR_LOG_EXCEPTION(kNodeIndexChannel, "Unexpected error shutting down NodeIndex");
        }
    }
    Zyr::Component::shutdown();
}

std::string NodeIndexImpl::getIndexPath()
{
    return indexPath_.string();
}

// Looks in the cache first and then in the index. A node found in the index is cached for the next
// call; a null result is not, so an id that is missing now is searched for again and is found once
// it has been written.
NodePtr NodeIndexImpl::getNode(const NodeID& id)
{
    if (NodePtr cached = getNodeFromCacheIfExists(id.getValue())) {
        return cached;
    }
    NodePtr node = getNodeFromIndex(id);
    addNodeToCache(node);
    return node;
}

// Drops the nodes only. The child-list stamps stay, so folder listings do not expire through this
// call.
void NodeIndexImpl::clearCache()
{
    nodeCache_.clear();
}

NodePtr NodeIndexImpl::getNodeFromCacheIfExists(int64_t idValue)
{
    return nodeCache_.getPtr(idValue);
}

void NodeIndexImpl::addNodeToCache(const NodePtr& node)
{
    if (!node) {
        return;
    }
    // Keyed by the id's number, so writing a node again replaces its entry and does not grow the
    // cache.
    nodeCache_.put(node->getID().getValue(), node);
    // The insert comes before the test, so the cache can pass the limit briefly: a 1001st entry is
    // stored, then one is dropped and 1000 remain.
    if (nodeCache_.size() > kNodeCacheSize) {
        // No usage bookkeeping: a random victim, possibly the new node.
        nodeCache_.removeOnePickedBy(static_cast<std::size_t>(std::rand()));
    }
}

void NodeIndexImpl::removeNodeFromCache(const NodeID& id)
{
    // Fetched before the removal because the cached node is the one thing here that knows its
    // parent; the id alone does not tell which child list to expire.
    const NodePtr cached = nodeCache_.getPtr(id.getValue());
    nodeCache_.remove(id.getValue());
    if (cached) {
        maybeExpireParent(cached);
    }
}

// Called after a write by updateNode and after a removal by removeNodeFromCache. It has the data
// store's libraries checked, stamps the parent's child list as changed now, and posts a notice
// that the children changed. A node without a channel parent gets the library check only.
void NodeIndexImpl::maybeExpireParent(const NodePtr& node)
{
    if (!node) {
        return;
    }
    if (const boost::shared_ptr<DataStore> dataStore = getDataStore()) {
        if (const boost::shared_ptr<SyncLibraries> libraries = dataStore->getSyncLibraries()) {
            libraries->checkForInvalidatedLibraries(node->getIDPtr());
        }
    }
    if (!node->hasChannelParent()) {
        return;
    }
    const int64_t parent = node->getChannelParent();
    // Stamped before the notice is posted, so a listener that asks getChildListExpiryFor in answer
    // to the notice already gets the new time.
    childListExpiry_.put(parent, clock_());
    // A cached parent sends the notice itself. The lambda holds its own reference, so the node
    // outlives an eviction that happens before the task runs.
    if (const NodePtr parentNode = getNodeFromCacheIfExists(parent)) {
        WorkQueue::sharedInstance().performOnMainWorkerThread(
            [parentNode] { parentNode->sendNodeInvalidatedChildren(); });
    } else if (node->getID().isFormInstance()) {
        // With the parent not cached, a form instance's parent is told by id, without loading it
        // from the index. For a channel node with an uncached parent no notice is posted; the new
        // stamp is the only sign.
        const NodeIDPtr parentID = NodeID::makeChannelNodeID(parent);
        WorkQueue::sharedInstance().performOnMainWorkerThread(
            [parentID] { Node::sendNodeIDInvalidatedChildren(parentID); });
    }
}

// Reads one node past the cache. The result is null when there is no server, no writer or no
// matching document; an id of another type gets a placeholder node instead of null.
NodePtr NodeIndexImpl::getNodeFromIndex(const NodeID& id)
{
    const boost::shared_ptr<Server> server = getServer();
    if (!server) {
        ZYR_ERROR(kNodeIndexChannel, "Could not get the Server in getNodeFromIndex({0})", id);
        return {};
    }
    if (!nodeIndexHoldsType(id)) {
        ZYR_ERROR(kNodeIndexChannel, "Asked to get a node from the index that isn't an indexed node type: {0}", id);
        return boost::make_shared<Node>(id, "<<non-indexed node>>");
    }
    NodePtr result;
    int32_t documents = 0;
    // The id converts itself into the query that finds its document. The function may be called
    // for several documents, but only the first counts: if no id can be made from that one, the
    // result stays null and later ones are not tried.
    forEachResult(static_cast<boost::shared_ptr<Lucene::Query>>(id), [&](const Lucene::DocumentPtr& document) {
        if (documents++ != 0) {
            return;
        }
        const NodeIDPtr stored = NodeID::construct(*document);
        const LuceneDocReader reader(document);
        if (stored) {
            result = boost::make_shared<Node>(*stored, reader, server);
        }
    });
    return result;
}

void NodeIndexImpl::forEachResult(const boost::shared_ptr<Lucene::Query>& query, const DocumentFunction& function)
{
    // The documents are handed over while the searcher is open, inside the writer manager's call,
    // so the function runs before forEachResult returns.
    withIndexSearcher(writerManager_.get(), [&](const Lucene::IndexReaderPtr&, const Lucene::IndexSearcherPtr& searcher) {
        const Lucene::CollectorPtr collector = Lucene::newLucene<SearchHitCollector>(searcher, function);
        searchIndex("forEachResult", searcher, query, collector);
    });
}

void NodeIndexImpl::searchIndex(const std::string& /*label*/, const boost::shared_ptr<Lucene::Searcher>& searcher,
                                const boost::shared_ptr<Lucene::Query>& query,
                                const boost::shared_ptr<Lucene::Collector>& collector)
{
    searcher->search(query, collector);
}

// Siblings are the parent's children as the parent lists them, and nothing here takes the node
// itself out of the list. Null means the node is null, has no channel parent, or its parent was
// not found; an empty list is a different answer.
NodeIDListPtr NodeIndexImpl::getChannelSiblingsForNode(NodePtr node)
{
    if (!node || !node->hasChannelParent()) {
        return {};
    }
    const NodePtr parent = getNode(*NodeID::makeChannelNodeID(node->getChannelParent()));
    if (!parent) {
        return {};
    }
    return boost::make_shared<NodeIDList>(parent->getAllChildIDs(Node::RegenerateSync));
}

NodeIDListPtr NodeIndexImpl::listChildrenFor(const NodeID& parentID)
{
    // Only a warning: the listing still goes ahead, and the calling thread waits for the index
    // search.
    if (WorkQueue::sharedInstance().currentThreadIsUI()) {
        ZYR_WARN("Node", "{0}", "Shouldn't be calling NodeIndexImpl::listChildrenFor on main thread");
    }
    const bool channelNode = parentID.isChannelNode();
    Zyr::Assert(BOOST_CURRENT_FUNCTION, __FILE__, __LINE__, "parentID.getType() == NodeIDTypes::ChannelNode::type()",
                channelNode);
    // Tested again after the Assert, so that a parent of another type gives null wherever the
    // Assert returns.
    if (!channelNode) {
        return {};
    }
    // Both bounds 64-bit: an int range matches nothing on a long field.
    const int64_t value = parentID.getValue();
    // The same id as lower and upper bound picks exactly that folder's children: for parent 42 the
    // range runs from 42 to 42.
    const Search search(Search::Programmatic(), Lucene::newLongRangeQuery(Node::FIELD_CHANNEL_PARENT, value, value),
                        Search::NodeOrder, Search::Ascending, Search::DEFAULT_MAX_RESULTS);
    return listResultsFor(search);
}

// Gives the time from which the folder's child list counts as changed. With a stamp of 10 s, a
// call at 15 s still returns 10 s, as the age is not above five seconds; a call at 15.1 s stores
// and returns 15.1 s.
Time::SteadyTimePoint NodeIndexImpl::getChildListExpiryFor(const NodeID& id, Time::SteadyTimePoint /*since*/)
{
    const Time::SteadyTimePoint now = clock_();
    const int64_t value = id.getValue();
    if (const boost::optional<Time::SteadyTimePoint> stamp = childListExpiry_.getOptional(value)) {
        if (now - *stamp > kChildListLifetime) {
            childListExpiry_.put(value, now);
            return now;
        }
        return *stamp;
    }
    ZYR_WARN(kNodeIndexChannel, "Could not find child expiry in cache for id {0}, returning now", value);
    // Stored as well as returned, so the next calls within five seconds get this same time and not
    // a new one each.
    childListExpiry_.put(value, now);
    return now;
}

// Finds the lowest document version once and then answers from minimumVersion_ until open clears
// the flag. Without a writer, or with no documents, the answer is the current document version, so
// nothing looks outdated.
int32_t NodeIndexImpl::getMinimumVersionNumber()
{
    if (minimumVersionKnown_) {
        return minimumVersion_;
    }
    int32_t version = static_cast<int32_t>(Node::LUCENE_DOCUMENT_VERSION);
    if (const boost::shared_ptr<IndexWriterManager> manager = writerManager_.get()) {
        manager->withIndexWriter(IndexWriterManager::CommitMode::None, [&](const NodeIndexWriter& writer) {
            const Lucene::IndexReaderPtr reader = writer->getReader();
            const Lucene::IndexSearcherPtr searcher = Lucene::newLucene<Lucene::IndexSearcher>(reader);
            const NodeIndexReaderCloser closer(searcher, reader);
            if (reader->maxDoc() == 0) {
                return;
            }
            // Ascending, and only one hit is asked for, so that hit carries the lowest version.
            // Documents with versions 5, 3 and 4 give 3.
            const Lucene::SortFieldPtr byVersion = Lucene::newLucene<Lucene::SortField>(
                Node::FIELD_LUCENE_DOCUMENT_VERSION, Lucene::SortField::LONG, false);
            const Lucene::SortPtr sort = Lucene::newLucene<Lucene::Sort>(byVersion);
            const Lucene::TopFieldDocsPtr top
                = searcher->search(Lucene::newLucene<Lucene::MatchAllDocsQuery>(), Lucene::FilterPtr(), 1, sort);
            // maxDoc also counts deleted documents, so an index can pass the test above and still
            // give no hit.
            if (top->scoreDocs.empty()) {
                return;
            }
            // Only the version counts; a document without one reads as 0.
            long long stored = 0;
            LuceneDocReader(reader->document(top->scoreDocs[0]->doc)).read(Node::FIELD_LUCENE_DOCUMENT_VERSION, stored);
            version = static_cast<int32_t>(stored);
        });
    }
    // The number is stored before the flag, so a thread that sees the flag set does not read the
    // number from before this search.
    minimumVersion_ = version;
    minimumVersionKnown_ = true;
    return version;
}

namespace {

// The ids of every hit, unscored.
class HitIdCollector : public Lucene::Collector {
public:
    // Lucene++'s class macro names the type unqualified.
    using String = Lucene::String;
    LUCENE_CLASS(HitIdCollector);

    void setScorer(const Lucene::ScorerPtr&) override {}
    // Lucene numbers documents within each segment, while reader->document wants the number in the
    // whole index. Document 7 of a segment that starts at 100 is stored as 107.
    void collect(int32_t doc) override { ids.push_back(docBase_ + doc); }
    void setNextReader(const Lucene::IndexReaderPtr&, int32_t docBase) override { docBase_ = docBase; }
    // Any order will do because listInNodeOrder sorts the hits afterwards.
    bool acceptsDocsOutOfOrder() override { return true; }

    std::vector<int32_t> ids;

private:
    int32_t docBase_ = 0;
};

// One hit's place in node order, compared as the index's own sort on
// nodeOrder, nodeType (reversed) and nameLower compares: a missing number
// is 0, a missing text sorts before every text, and the document breaks
// ties.
struct NodeOrderPlace {
    std::int64_t order = 0;
    Lucene::String type;
    Lucene::String name;
    int32_t doc = 0;
    NodeIDPtr id;

    bool operator<(const NodeOrderPlace& other) const
    {
        if (order != other.order) {
            return order < other.order;
        }
        if (type != other.type) {
            // Reversed on purpose: with equal order numbers, type "b" comes before type "a".
            return type > other.type;
        }
        if (name != other.name) {
            return name < other.name;
        }
        // Makes the order total for different documents, so std::sort gives the same list each
        // time for the same index.
        return doc < other.doc;
    }
};

// Reads a stored number the way the sort sees it: absent, unreadable or too large for 64 bits all
// give 0, so one odd document cannot make a whole listing fail.
std::int64_t storedNumber(const Lucene::DocumentPtr& document, const Lucene::String& field)
{
    try {
        const Lucene::String text = document->get(field);
        return text.empty() ? 0 : std::stoll(text);
    } catch (const std::exception&) {
        return 0;
    }
}

using QueryFunction = std::function<void(const Lucene::IndexReaderPtr&, const Lucene::IndexSearcherPtr&,
                                         const Lucene::QueryPtr&)>;

// Runs the function over a reader of the index as written so far and the
// search's query; without a writer or a query it does not run.
void withSearchQuery(const boost::shared_ptr<IndexWriterManager>& manager, const Search& search,
                     const QueryFunction& function)
{
    withIndexSearcher(manager, [&](const Lucene::IndexReaderPtr& reader, const Lucene::IndexSearcherPtr& searcher) {
        if (const Lucene::QueryPtr query = search.getQueryPtr()) {
            function(reader, searcher, query);
        }
    });
}

} // namespace

NodeIDListPtr NodeIndexImpl::listResultsFor(const Search& search)
{
    // Sorting by node order in the index would make its field cache hold
    // the sort texts of every document of the index, not only of the hits,
    // so a library's size would show in the memory of every folder listing.
    // All hits are read anyway when the list keeps them all: they are
    // ordered here instead.
    if (search.getSortOrder() == Search::NodeOrder) {
        // Null sends the search on to the index's own sort below; an empty list is a valid answer
        // with no hits and is returned at once.
        if (const NodeIDListPtr ordered = listInNodeOrder(search)) {
            return ordered;
        }
    }
    const NodeIDListPtr result = boost::make_shared<NodeIDList>();
    const Lucene::SortPtr sort = Lucene::newLucene<Lucene::Sort>();
    const std::vector<Search::SortFieldPtr> fields = search.getSortFieldPtr();
    // A search without sort fields keeps Lucene's default sort, by relevance.
    if (!fields.empty()) {
        sort->setSort(Lucene::Collection<Lucene::SortFieldPtr>::newInstance(fields.begin(), fields.end()));
    }
    withSearchQuery(writerManager_.get(), search, [&](const Lucene::IndexReaderPtr& reader,
                                                     const Lucene::IndexSearcherPtr& searcher,
                                                     const Lucene::QueryPtr& query) {
        const Lucene::TopFieldDocsPtr top = searcher->search(query, Lucene::FilterPtr(), search.getMaxResults(), sort);
        for (const Lucene::ScoreDocPtr& hit : top->scoreDocs) {
            Lucene::DocumentPtr document = reader->document(hit->doc);
            // A document from which no id can be made is left out, so the list can be shorter than
            // the number of hits.
            if (NodeIDPtr id = NodeID::construct(*document)) {
                result->push_back(std::move(id));
            }
        }
        ZYR_DEBUG(kNodeIndexChannel, "Returning {0} of {1} hits for {2}", top->scoreDocs.size(), top->totalHits,
                  Lucene::toUTF8(query->toString()));
    });
    // Without a writer or a query this is an empty list, never null.
    return result;
}

NodeIDListPtr NodeIndexImpl::listInNodeOrder(const Search& search)
{
    NodeIDListPtr result;
    withSearchQuery(writerManager_.get(), search, [&](const Lucene::IndexReaderPtr& reader,
                                                     const Lucene::IndexSearcherPtr& searcher,
                                                     const Lucene::QueryPtr& query) {
        const boost::shared_ptr<HitIdCollector> hits = Lucene::newLucene<HitIdCollector>();
        searcher->search(query, hits);
        // Too many hits leave the result null, which makes listResultsFor use the index's sort. A
        // negative maximum is raised to 0 first; cast directly, -1 would become a huge limit.
        if (hits->ids.size() > static_cast<std::size_t>(std::max(search.getMaxResults(), 0))) {
            // Only the first of many: the index's sort finds them without
            // reading every hit.
            return;
        }
        std::vector<NodeOrderPlace> places;
        places.reserve(hits->ids.size());
        for (const int32_t doc : hits->ids) {
            const Lucene::DocumentPtr document = reader->document(doc);
            NodeOrderPlace place;
            place.id = NodeID::construct(*document);
            if (!place.id) {
                continue;
            }
            place.order = storedNumber(document, Node::FIELD_NODE_ORDER);
            place.type = document->get(L"nodeType");
            // The name is lower-cased here from the stored name, so that capitals do not affect
            // the order.
            place.name = Node::lowerCasedNameOf(Lucene::StringUtils::toUTF8(document->get(L"name")));
            place.doc = doc;
            places.push_back(std::move(place));
        }
        std::sort(places.begin(), places.end());
        // Created only now, so a non-null result means that the search ran and all its hits were
        // considered.
        result = boost::make_shared<NodeIDList>();
        for (NodeOrderPlace& place : places) {
            result->push_back(std::move(place.id));
        }
        ZYR_DEBUG(kNodeIndexChannel, "Returning {0} hits in node order for {1}", result->size(),
                  Lucene::toUTF8(query->toString()));
    });
    return result;
}
