/*
 * Keeps saved searches in a two-way map between Search objects and ids, and makes nodes from those
 * ids. The constructor loads the map from an archive; add, remove and rename change it and rewrite
 * the archive under the same mutex. Each load or save attempt also moves the stamp that
 * getChildListExpiryFor reports, so a changed list can be told from an older one. A std::exception
 * while saving is logged and not passed on, and the list in memory stays in use.
 */
#include "Keldar/Data/NodeSource/SavedSearchesImpl.h"
#include "Keldar/Data/CheckedTextIArchive.h"

#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/SearchSerialization.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Serialization.h"
#include "Tarsik/LuceneHelpers.h"

#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <boost/serialization/shared_ptr.hpp>

namespace {

const char* const kSavedSearchesLoadChannel = "SyncLibraries";
const char* const kSavedSearchesSaveChannel = "Persistent";

} // namespace

// The data store must not be null: its base path is read while the members are initialised.
SavedSearchesImpl::SavedSearchesImpl(const boost::shared_ptr<DataStore>& dataStore)
    : HasDataStoreRef(dataStore),
      persistPath_(dataStore->getBasePath() / ("Saved Searches" + Serialization::ARCHIVE_EXTENSION)),
      listStamp_(Time::currentSteadyTime())
{
    registerAsNodeSource(NodeClasses::SavedSearch);
    std::lock_guard<std::mutex> lock(mutex_);
    load();
}

SavedSearchesImpl::~SavedSearchesImpl() = default;

void SavedSearchesImpl::load()
{
    try {
        boost::system::error_code error;
        // The error_code form of status does not throw. On a first run there is no file, so the
        // map stays empty and ids start at 0.
        if (boost::filesystem::exists(boost::filesystem::status(persistPath_, error)) && !error) {
            const InputStreamPtr stream = LocalStorage().openRead(persistPath_, Zyr::Crypto::KeyType::NodeState);
            if (stream) {
                CheckedTextIArchive archive(stream->get());
                // The map comes first and the next id second, the same order in which save writes
                // them.
                archive >> searches_;
                archive >> nextId_;
            }
        }
    } catch (...) {
        ZYR_ERROR(kSavedSearchesLoadChannel, "Error loading saved searches from {0}", persistPath_.string());
    }
    // A file cut short may lack the next id while entries were read: never
    // hand out an id that is in use.
    if (!searches_.right.empty()) {
        // The right view is sorted by id, so its last entry holds the highest. With ids 0, 1 and 4
        // read and nextId_ still 0, the result is 5; a stored next id of 7 would stay 7, which
        // keeps the ids of removed searches retired.
        nextId_ = std::max(nextId_, searches_.right.rbegin()->first + 1);
    }
    listStamp_ = Time::currentSteadyTime();
}

void SavedSearchesImpl::save()
{
    try {
        LocalStorage().openWriteArchive(Zyr::Crypto::KeyType::NodeState, persistPath_,
                                        [this](boost::archive::text_oarchive& archive) {
                                            archive << searches_;
                                            archive << nextId_;
                                        });
    } catch (const std::exception& error) {
        ZYR_ERROR(kSavedSearchesSaveChannel, "std::exception when trying to save {0}\n\t{2}\n\tpersistPath: {1}",
                  static_cast<const void*>(this), persistPath_.string(), error.what());
    }
    // Moved even when writing failed, because the list in memory has changed all the same.
    listStamp_ = Time::currentSteadyTime();
}

SavedSearches::SavedSearchID SavedSearchesImpl::add(const SearchPtr& search)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Found by pointer, not by content: the same object gets its old id back without a rewrite of
    // the file, while a second object with equal text becomes an entry of its own.
    const auto found = searches_.left.find(search);
    if (found != searches_.left.end()) {
        return SavedSearchID(found->second);
    }
    const std::int64_t id = nextId_++;
    searches_.insert(SearchMap::value_type(search, id));
    save();
    return SavedSearchID(id);
}

void SavedSearchesImpl::remove(const SearchPtr& search)
{
    std::lock_guard<std::mutex> lock(mutex_);
    searches_.left.erase(search);
    save();
}

void SavedSearchesImpl::rename(const NodePtr& node, const std::string& name)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Any node gets the new title; the type check below limits the rest to saved searches.
    node->setTitle(name);
    const NodeID& id = node->getID();
    if (id.getType() == SavedSearchID::type()) {
        const auto found = searches_.right.find(id.getValue());
        if (found != searches_.right.end()) {
            // Changes the shared Search object itself, so nodes that getNode makes later carry the
            // new name and the save below stores it.
            found->second->setName(name);
        }
    }
    save();
}

SearchPtr SavedSearchesImpl::getSearch(const SavedSearchID& id) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = searches_.right.find(id.getValue());
    return found == searches_.right.end() ? SearchPtr() : found->second;
}

NodePtr SavedSearchesImpl::getNode(const NodeID& id)
{
    if (!(id.getType() == SavedSearchID::type())) {
        return {};
    }
    // getSearch takes the mutex itself. It is not recursive, so locking it in this method as well
    // would deadlock. The returned pointer keeps the search alive if it is removed meanwhile.
    const SearchPtr search = getSearch(SavedSearchID(id.getValue()));
    if (!search) {
        return {};
    }
    // A search read from a damaged file may lack its name or text.
    const NodePtr node = boost::make_shared<Node>(id, search->getNameOrEmpty());
    node->setSearch(search);
    node->setDescription(search->getUserSearch() ? Lucene::toUTF8(*search->getUserSearch()) : std::string());
    return node;
}

NodeIDListPtr SavedSearchesImpl::listChildrenFor(const NodeID&)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const NodeIDListPtr ids = boost::make_shared<NodeIDList>();
    for (const auto& entry : searches_.right) {
        ids->push_back(boost::make_shared<const SavedSearchID>(entry.first));
    }
    return ids;
}

Time::SteadyTimePoint SavedSearchesImpl::getChildListExpiryFor(const NodeID&, Time::SteadyTimePoint)
{
    // save rewrites the stamp under this mutex, so even this plain read needs it.
    std::lock_guard<std::mutex> lock(mutex_);
    return listStamp_;
}
