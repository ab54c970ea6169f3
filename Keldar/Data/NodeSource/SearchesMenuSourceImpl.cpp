#include "Keldar/Data/NodeSource/SearchesMenuSourceImpl.h"
#include "Keldar/Data/CheckedTextIArchive.h"

#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeIDSerialization.h"
#include "Keldar/Data/NodeSource/SavedSearches.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Serialization.h"

#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <boost/serialization/deque.hpp>
#include <boost/serialization/shared_ptr.hpp>

#include <algorithm>
#include <sstream>

namespace {

const char* const kSearchesMenuChannel = "SearchesMenuSource";
const char* const kSearchesMenuPersistChannel = "Persistent";

using SearchesMenuRootID = NodeIDConcreteType<NodeIDTypes::SearchesMenuRoot_type>;

} // namespace

const NodeIDPtr& SearchesMenuSource::getSearchesMenuRootID()
{
    static const NodeIDPtr root = boost::make_shared<const SearchesMenuRootID>(0);
    return root;
}

SearchesMenuSourceImpl::SearchesMenuSourceImpl(const boost::shared_ptr<DataStore>& dataStore)
    : HasDataStoreRef(dataStore),
      rootNode_(boost::make_shared<Node>(*getSearchesMenuRootID(), "Saved Searches", std::string())),
      persistPath_(dataStore->getBasePath() / ("Searches Menu" + Serialization::ARCHIVE_EXTENSION))
{
    registerAsNodeSource(NodeClasses::SearchesMenuRoot);
    registerAsChildLister(NodeClasses::SearchesMenuRoot);
    std::lock_guard<std::mutex> lock(mutex_);
    load();
}

SearchesMenuSourceImpl::~SearchesMenuSourceImpl() = default;

void SearchesMenuSourceImpl::load()
{
    try {
        if (boost::filesystem::exists(persistPath_)) {
            const InputStreamPtr stream = LocalStorage().openRead(persistPath_, Zyr::Crypto::KeyType::NodeState);
            CheckedTextIArchive archive(stream->get());
            archive >> menu_;
        }
    } catch (...) {
        ZYR_ERROR(kSearchesMenuChannel, "Error loading searches from {0}", persistPath_.string());
    }
    // A read that stopped part-way leaves empty slots; remove and the
    // listers dereference every entry.
    menu_.erase(std::remove(menu_.begin(), menu_.end(), NodeIDPtr()), menu_.end());
    changeTime_ = Time::currentSteadyTime();
}

void SearchesMenuSourceImpl::save()
{
    try {
        LocalStorage().openWriteArchive(Zyr::Crypto::KeyType::NodeState, persistPath_,
                                        [this](boost::archive::text_oarchive& archive) { archive << menu_; });
    } catch (const std::exception& error) {
        ZYR_ERROR(kSearchesMenuPersistChannel, "std::exception when trying to save {0}\n\t{2}\n\tpersistPath: {1}",
                  static_cast<const void*>(this), persistPath_.string(), error.what());
    }
    changeTime_ = Time::currentSteadyTime();
}

NodePtr SearchesMenuSourceImpl::getNode(const NodeID& id)
{
    return id == *getSearchesMenuRootID() ? rootNode_ : NodePtr();
}

NodeIDListPtr SearchesMenuSourceImpl::listChildrenFor(const NodeID&)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return boost::make_shared<NodeIDList>(menu_.begin(), menu_.end());
}

Time::SteadyTimePoint SearchesMenuSourceImpl::getChildListExpiryFor(const NodeID&, Time::SteadyTimePoint)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return changeTime_;
}

NodeIDPtr SearchesMenuSourceImpl::add(const SearchPtr& search)
{
    const boost::shared_ptr<DataStore> dataStore = getDataStore();
    if (!dataStore) {
        std::ostringstream pointer;
        pointer << search;
        ZYR_ERROR(kSearchesMenuChannel, "Could not get a datastore in add({0})", pointer.str());
        return {};
    }
    const SavedSearches::SavedSearchID saved = dataStore->getSavedSearches()->add(search);
    const NodeIDPtr id = boost::make_shared<const SavedSearches::SavedSearchID>(saved);
    std::lock_guard<std::mutex> lock(mutex_);
    menu_.push_back(id);
    save();
    return id;
}

void SearchesMenuSourceImpl::remove(NodePtr node)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!menu_.empty()) {
        const NodeID& id = node->getID();
        const auto found =
            std::find_if(menu_.begin(), menu_.end(), [&id](const NodeIDPtr& entry) { return *entry == id; });
        if (found != menu_.end()) {
            menu_.erase(found);
        }
    }
    save();
}
