#include "Keldar/Data/SyncIndexStale.h"

#include "Keldar/Interface/ItemProgressStage.h"
#include "Ostrum/Debug/Assert.h"
#include "Ostrum/Debug/Channel.h"

#include <algorithm>
#include <vector>

#include <boost/algorithm/string/predicate.hpp>
#include <boost/filesystem/operations.hpp>

SyncIndexStale::SyncIndexStale(const Zyr::filesystem::path& syncDirectory,
                               const boost::shared_ptr<SyncController>& controller,
                               const boost::shared_ptr<DataStore>& dataStore)
    : SyncIndexImpl(syncDirectory, controller, dataStore)
{
}

SyncIndexStale::~SyncIndexStale() = default;

SyncIndexImplPtr SyncIndexStale::getHandle()
{
    return shared_from_this();
}

void SyncIndexStale::start()
{
    OperationScope scope(*this);
    doneGettingLists();
    doPendingLists();
    doPendingAdds();
    doPendingUpdates();
    doPendingBatches();
}

void SyncIndexStale::doPendingBatches()
{
    const Zyr::filesystem::path folder = getSyncDirectory() / BATCHES_FOLDER;
    boost::system::error_code error;
    if (!boost::filesystem::is_directory(folder, error)) {
        return;
    }
    std::vector<Zyr::filesystem::path> files;
    for (boost::filesystem::directory_iterator it(folder), end; it != end; ++it) {
        if (boost::filesystem::is_regular_file(it->path())) {
            files.push_back(it->path());
        }
    }
    // In the order they were written, so a node in two keeps the later one.
    std::sort(files.begin(), files.end(), [](const Zyr::filesystem::path& a, const Zyr::filesystem::path& b) {
        const std::string x = a.filename().string();
        const std::string y = b.filename().string();
        return x.size() != y.size() ? x.size() < y.size() : x < y;
    });
    for (const Zyr::filesystem::path& file : files) {
        addBatchFile(file);
    }
}

void SyncIndexStale::doPendingLists()
{
    for (boost::filesystem::directory_iterator it(getSyncDirectory()), end; it != end; ++it) {
        if (getItemStage()) {
            getItemStage()->addItem();
        }
        const Zyr::filesystem::path entry = it->path();
        const std::string name = entry.filename().string();
        if (boost::filesystem::is_regular_file(entry) && boost::algorithm::starts_with(name, SYNCLIST_PREFIX)) {
            ZYR_DEBUG("SyncIndexStale", "Found SyncList: {0}", name);
            processSyncList(entry);
        }
        if (getItemStage()) {
            getItemStage()->doneItem();
        }
    }
}

void SyncIndexStale::doPendingAdds()
{
    doPendingNodes(ENTITY_CHANGE_ADD);
}

void SyncIndexStale::doPendingUpdates()
{
    doPendingNodes(ENTITY_CHANGE_UPDATE);
}

void SyncIndexStale::doPendingNodes(const std::string& changeType)
{
    const Zyr::filesystem::path folder = getSyncDirectory() / changeType;
    boost::system::error_code error;
    if (!boost::filesystem::is_directory(folder, error)) {
        return;
    }
    for (boost::filesystem::directory_iterator it(folder), end; it != end; ++it) {
        const Zyr::filesystem::path file = it->path();
        if (getItemStage()) {
            getItemStage()->addItem();
        }
        const bool regular = boost::filesystem::is_regular_file(file);
        Zyr::Assert(BOOST_CURRENT_FUNCTION, __FILE__, __LINE__, "Zyr::filesystem::is_regular_file(file)", regular);
        if (!regular) {
            // Nothing a node update could read; counted done so the run ends.
            if (getItemStage()) {
                getItemStage()->doneItem();
            }
            continue;
        }
        if (changeType == ENTITY_CHANGE_ADD) {
            addNode(file);
        } else {
            updateNode(file);
        }
    }
    boost::system::error_code ignored;
    Zyr::filesystem::remove(folder, ignored);
}

void SyncIndexStale::syncList_add(const ChannelNodeID& id)
{
    ZYR_DEBUG("SyncIndexStale", "Ignoring queued list command to add {0}", static_cast<const NodeID&>(id));
}

void SyncIndexStale::syncList_update(const ChannelNodeID& id)
{
    ZYR_DEBUG("SyncIndexStale", "Ignoring queued list command to update {0}", static_cast<const NodeID&>(id));
}
