/*
 * Gives Search objects numeric ids and makes nodes for those ids, so that a typed search can be
 * opened like any other node. performSearch creates the Search, getSearchID records it in a
 * two-way map and getNode finds it there by id. Global searches also go to a JSON file in the
 * store's folder, from which the constructor refills the map, so their ids can still resolve after
 * a restart. Asking for a node marks its id, and the marks decide which file entries outlast the
 * next global search.
 */
#include "Keldar/Data/NodeSource/SearchFactory.h"

#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/UserMetadata.h"
#include "Keldar/JSON/JsonWrapper.h"
#include "Keldar/Security/AuditLog.h"
#include "Keldar/Server/Server.h"
#include "Ostrum/ThreadSafe.h"
#include "Tarsik/LuceneDocWriter.h"
#include "Tarsik/LuceneHelpers.h"

#include <boost/bimap/bimap.hpp>
#include <boost/bimap/set_of.hpp>
#include <boost/bimap/unordered_set_of.hpp>
#include <boost/make_shared.hpp>

#include <cstdint>
#include <unordered_set>
#include <vector>

namespace {

// The file name and the keys are the stored format: with one of them changed, entries in existing
// files are no longer found.
const char* const kSearchCacheFileName = "SearchIDCache.json";
const char* const kSearchCacheSearchesKey = "searches";
const char* const kSearchCacheIdKey = "search_node_id";
const char* const kSearchCacheTermsKey = "search_terms";

} // namespace

class SearchFactoryImpl {
public:
    // One Search object is one entry (keyed by the pointer); ids are unique.
    using SearchMap
        = boost::bimaps::bimap<boost::bimaps::unordered_set_of<SearchConstPtr>, boost::bimaps::set_of<std::int64_t>>;

    // Wrapped in ThreadSafe below and reached through its Lock, so the map, the marks and the JSON
    // object change together.
    struct Internal {
        SearchMap searches;
        // The ids whose node was asked for since the factory was made.
        std::unordered_set<std::int64_t> nodeIDs;
        // Stays in memory between saves and is the source of the next one. Contextual searches are
        // in the map above but are not put in here, so they do not reach the file.
        JsonWrapperPtr cache = boost::make_shared<JsonWrapper>();
    };

    // Both do nothing without a data store.
    void loadSearchesCache(const DataStorePtr& dataStore);
    // Keeps the entries whose node was asked for, appends the newest and
    // replaces the file.
    void cacheSearch(const DataStorePtr& dataStore, std::int64_t id, const std::string& text);

    Zyr::ThreadSafe<Internal> internal;
    // Guarded by internal's mutex.
    std::int64_t nextSearchID = 0;
    // Set once in the constructor of SearchFactory and not replaced, which lets getNode read it
    // without the lock.
    NodePtr favouritesRoot;
};

void SearchFactoryImpl::loadSearchesCache(const DataStorePtr& dataStore)
{
    if (!dataStore) {
        return;
    }
    Zyr::ThreadSafe<Internal>::Lock internal(this->internal);
    internal->cache->load(dataStore->getBasePath() / kSearchCacheFileName, Zyr::Crypto::KeyType::NodeState);
    for (const JsonWrapperPtr& entry : internal->cache->getArrayOfObjects(kSearchCacheSearchesKey)) {
        const std::int64_t id = entry->getInt64_t(kSearchCacheIdKey);
        // Rebuilt as a global search, since the global performSearch is the only caller that
        // writes entries.
        const SearchConstPtr search
            = boost::make_shared<const Search>(Search::UserGlobal(), Lucene::toUnicode(entry->getString(kSearchCacheTermsKey)));
        // When an id occurs twice in the file, the first entry keeps it.
        if (internal->searches.right.find(id) != internal->searches.right.end()) {
            continue;
        }
        // Keeps new ids clear of the loaded ones: after entries 3 and 8 the next search gets 9.
        if (id >= nextSearchID) {
            nextSearchID = id + 1;
        }
        internal->searches.insert(SearchMap::value_type(search, id));
    }
}

void SearchFactoryImpl::cacheSearch(const DataStorePtr& dataStore, std::int64_t id, const std::string& text)
{
    if (!dataStore) {
        return;
    }
    // Held until the file is written, so overlapping searches save one after the other and neither
    // drops the other's entry.
    Zyr::ThreadSafe<Internal>::Lock internal(this->internal);
    std::vector<JsonWrapperPtr> kept;
    for (const JsonWrapperPtr& entry : internal->cache->getArrayOfObjects(kSearchCacheSearchesKey)) {
        // With 4, 5 and 6 in the file and only the node of 5 asked for, adding 7 leaves 5 and 7.
        // The dropped ids stay in the searches map and resolve until the factory goes away. 7
        // itself lasts past the next global search only if its node is asked for by then.
        if (internal->nodeIDs.count(entry->getInt64_t(kSearchCacheIdKey))) {
            kept.push_back(entry);
        }
    }
    const JsonWrapperPtr newest = boost::make_shared<JsonWrapper>();
    newest->setInt64_t(kSearchCacheIdKey, id);
    newest->setString(kSearchCacheTermsKey, text);
    kept.push_back(newest);
    internal->cache->setArrayOfObjects(kSearchCacheSearchesKey, kept);
    internal->cache->save(dataStore->getBasePath() / kSearchCacheFileName, Zyr::Crypto::KeyType::NodeState);
}

SearchFactory::SearchFactory(const boost::shared_ptr<DataStore>& dataStore)
    : HasDataStoreRef(dataStore), impl_(boost::make_shared<SearchFactoryImpl>())
{
    // Done before the classes are registered, so that cached ids resolve from the first look-up
    // on.
    impl_->loadSearchesCache(getDataStore());

    const Lucene::QueryPtr favourites = Lucene::newTermQuery(
        Lucene::newTerm(UserMetadata::FIELD_NAME_FAVOURITE, LuceneDocWriter::LUCENE_TRUE_STRING));
    // A single node shared by all callers, unlike the search nodes, which getNode makes anew each
    // time.
    impl_->favouritesRoot = boost::make_shared<Node>(NodeIDConcreteType<NodeIDTypes::FavouritesRoot_type>(0), "Favorites");
    impl_->favouritesRoot->setSearch(boost::make_shared<const Search>(
        Search::Programmatic(), favourites, Search::NodeOrder, Search::Ascending, Search::DEFAULT_MAX_RESULTS));

    registerAsNodeSource(NodeClasses::Search);
    registerAsNodeSource(NodeClasses::FavouritesRoot);
}

SearchFactory::~SearchFactory() = default;

SearchFactory::SearchID SearchFactory::getSearchID(const SearchConstPtr& search)
{
    Zyr::ThreadSafe<SearchFactoryImpl::Internal>::Lock internal(impl_->internal);
    // Compares pointers, so the same object keeps its id, while a repeated search for the same
    // text is a new object and gets a new one.
    const auto found = internal->searches.left.find(search);
    if (found != internal->searches.left.end()) {
        return SearchID(found->second);
    }
    const std::int64_t id = impl_->nextSearchID++;
    internal->searches.insert(SearchFactoryImpl::SearchMap::value_type(search, id));
    return SearchID(id);
}

NodePtr SearchFactory::getNode(const NodeID& id)
{
    if (id == impl_->favouritesRoot->getID()) {
        return impl_->favouritesRoot;
    }
    if (!(id.getType() == SearchID::type())) {
        return {};
    }
    Zyr::ThreadSafe<SearchFactoryImpl::Internal>::Lock internal(impl_->internal);
    const auto found = internal->searches.right.find(id.getValue());
    if (found == internal->searches.right.end()) {
        return {};
    }
    const NodePtr node = boost::make_shared<Node>(id, found->second->getNameOrEmpty());
    // This mark is what makes cacheSearch keep the entry. Ids of contextual searches are marked
    // too, without effect, as they have no entry.
    internal->nodeIDs.insert(id.getValue());
    node->setSearch(found->second);
    return node;
}

// The search is tied to a node and is not cached, so its id is good only for the life of this
// factory.
SearchFactory::SearchID SearchFactory::performSearch(const std::wstring& text, const NodePtr& node)
{
    // Without a server the search still runs, just with no audit entry. A null node is logged as
    // an empty id.
    if (const boost::shared_ptr<Server> server = getServer()) {
        server->writeAuditLogEntry(AuditLog::Search, Lucene::toUTF8(text), node ? node->getIDPtr() : NodeIDPtr(),
                                   NodeIDPtr());
    }
    return getSearchID(boost::make_shared<const Search>(Search::UserContextual(), text, node));
}

SearchFactory::SearchID SearchFactory::performSearch(const std::wstring& text)
{
    if (const boost::shared_ptr<Server> server = getServer()) {
        server->writeAuditLogEntry(AuditLog::Search, Lucene::toUTF8(text), NodeIDPtr(), NodeIDPtr());
    }
    const SearchID id = getSearchID(boost::make_shared<const Search>(Search::UserGlobal(), text));
    // Comes after getSearchID because the entry needs the id. Each of the two calls takes the lock
    // for itself.
    impl_->cacheSearch(getDataStore(), id.getValue(), Lucene::toUTF8(text));
    return id;
}

NodeIDPtr SearchFactory::performContextSearch(const std::string& text, const NodePtr& node)
{
    // Puts the id in a shared object, so callers can pass it on as a general NodeIDPtr; getNode
    // resolves it later.
    return boost::make_shared<const SearchID>(performSearch(Lucene::toUnicode(text), node));
}

NodeIDPtr SearchFactory::performGlobalSearch(const std::string& text)
{
    return boost::make_shared<const SearchID>(performSearch(Lucene::toUnicode(text)));
}
