#include "Keldar/Data/VersionedNodesImpl.h"
#include "Ostrum/FileSystem.h"
#include "Keldar/Data/CheckedTextIArchive.h"

#include "Keldar/Data/Annotation/AnnotationSpecifier.h"
#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Data/Metadata.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeClass.h"
#include "Keldar/Data/NodeData/NodeData.h"
#include "Keldar/Data/NodeIDSerialization.h"
#include "Keldar/Data/NodeSerialization.h"
#include "Keldar/Server/Server.h"
#include "Ostrum/Debug/Assert.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/UUID.h"

#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/lexical_cast.hpp>
#include <boost/make_shared.hpp>

namespace {

const char* const kVersionedNodesChannel = "VersionedNodes";

} // namespace

VersionedNodesImpl::VersionedNodesImpl(const boost::shared_ptr<DataStore>& dataStore)
    : HasDataStoreRef(dataStore), storeRoot_(dataStore->getBasePath() / "PreviousVersions")
{
    registerAsNodeSource(NodeClasses::AnnotationBackup);
    registerAsChildLister(NodeClasses::AnnotationBackup);
    registerAsChildLister(NodeClasses::ChannelNode);
}

VersionedNodesImpl::~VersionedNodesImpl() = default;

boost::filesystem::path VersionedNodesImpl::getDataArchivePath(const NodeID& id) const
{
    return storeRoot_ / "Data" / id.toString();
}

boost::filesystem::path VersionedNodesImpl::getNodesRoot() const
{
    return storeRoot_ / "Nodes";
}

boost::filesystem::path VersionedNodesImpl::backupPathFor(const NodeID& id) const
{
    return getNodesRoot() / id.toString();
}

NodePtr VersionedNodesImpl::makeAnnotationBackup(const NodePtr& node)
{
    if (!node) {
        ZYR_ERROR(kVersionedNodesChannel, "no sourceAndData was passed, cannot backup");
        return {};
    }
    return makeAnnotationBackup(node->getID(), node);
}

NodePtr VersionedNodesImpl::makeAnnotationBackup(const NodeID& sourceId, const NodePtr& node)
{
    if (!node) {
        ZYR_ERROR(kVersionedNodesChannel, "no dataNode was passed as a backup of {0}", sourceId);
        return {};
    }
    const NodePtr backup = copyNodeForAnnotationBackup(sourceId, node);
    if (!backup) {
        return {};
    }

    const AnnotationSpecifierPtr annotations = node->getAnnotationSpecifier();
    if (annotations && annotations->hasAnnotations()) {
        AnnotationSpecifier::copyAnnotationFile(annotations, backup->getAnnotationSpecifier());
    } else {
        ZYR_WARN(kVersionedNodesChannel, "Created {0} from {1}, but it doesn't have annotations.", *backup, *node);
    }

    // A node whose data file is missing is still backed up, without data:
    // the backup must always have its node file.
    boost::shared_ptr<InputStream> data;
    if (const boost::shared_ptr<NodeData> nodeData = node->getNodeDataPtr()) {
        try {
            data = nodeData->makeReadStream();
        } catch (const LocalStorage::FileOpenError&) {
            data.reset();
        }
    }
    if (data) {
        copyDataForBackupNode(data, backup);
    } else {
        ZYR_ERROR(kVersionedNodesChannel, "Can't open original data stream to copy {0}", *node);
    }

    writeNodeToAnnotationBackupStore(sourceId, backup);
    return backup;
}

NodePtr VersionedNodesImpl::copyNodeForAnnotationBackup(const NodeID& sourceId, const NodePtr& node)
{
    const NodeIDPtr backupId = NodeID::make(NodeClasses::AnnotationBackup,
                                            static_cast<NodeID::value_t>(UUID::makeRandom().to_uint64()));
    const NodePtr backup = node->copyWith(*backupId);
    if (!backup) {
        ZYR_ERROR(kVersionedNodesChannel, "Unable to create copy of {0} as {1}", *node, *backupId);
        return {};
    }
    backup->setSourceIDPtr(sourceId.clone());
    backup->setMetadata(Metadata(), false);
    return backup;
}

void VersionedNodesImpl::copyDataForBackupNode(const boost::shared_ptr<InputStream>& data, const NodePtr& backup)
{
    const boost::filesystem::path target =
        getDataArchivePath(*backup->getSourceIDPtr()) / UUID::makeRandom().toString();
    const LocalStorage storage;
    Zyr::filesystem::create_private_directories(target.parent_path());
    // Written whole under a temporary name, then renamed into place.
    storage.openWrite(LocalStorage::makeTempPath(), Zyr::Crypto::KeyType::BinaryData, target, LocalStorage::CreateNew,
                      [&storage, &data](const OutputStreamPtr& output) { storage.copyData(data, output); });
    backup->setChannelPath(target.filename().string());
}

void VersionedNodesImpl::writeNodeToAnnotationBackupStore(const NodeID& sourceId, const NodePtr& backup)
{
    const boost::filesystem::path target = backupPathFor(sourceId) / backup->getID().toString();
    Zyr::filesystem::create_private_directories(target.parent_path());
    LocalStorage().openWriteArchive(LocalStorage::makeTempPath(), Zyr::Crypto::KeyType::NodeState, target,
                                    LocalStorage::CreateNew, [&backup](boost::archive::text_oarchive& archive) {
                                        const NodePtr stored = backup;
                                        archive << stored;
                                    });
    ZYR_DEBUG(kVersionedNodesChannel, "Wrote {0} to {1}", *backup, target.string());
}

NodePtr VersionedNodesImpl::emplaceAnnotationVersion(const NodePtr& originalNode,
                                                     const boost::shared_ptr<InputStream>& data,
                                                     const std::string& contentType)
{
    if (!originalNode) {
        ZYR_ERROR(kVersionedNodesChannel, "Can't handle empty originalNode {0}", originalNode);
        return {};
    }
    const NodePtr backup = copyNodeForAnnotationBackup(originalNode->getID(), originalNode);
    if (!backup) {
        return {};
    }
    copyDataForBackupNode(data, backup);
    ZYR_ASSERT(!contentType.empty());
    backup->setContentType(contentType);
    writeNodeToAnnotationBackupStore(originalNode->getID(), backup);
    return backup;
}

boost::filesystem::path VersionedNodesImpl::pathToNodeData(const NodePtr& backup)
{
    const NodeIDPtr source = backup->getSourceIDPtr();
    if (!source) {
        ZYR_ERROR(kVersionedNodesChannel, "{0} doesn't have a source node", *backup);
        return {};
    }
    return getDataArchivePath(*source) / backup->getChannelPath();
}

boost::optional<boost::filesystem::path> VersionedNodesImpl::recursiveFind(const boost::filesystem::path& folder,
                                                                         const boost::filesystem::path& name)
{
    const boost::filesystem::path candidate = folder / name;
    if (boost::filesystem::exists(boost::filesystem::symlink_status(candidate))) {
        return candidate;
    }
    if (!boost::filesystem::is_directory(folder)) {
        return boost::none;
    }
    for (boost::filesystem::directory_iterator entry(folder), end; entry != end; ++entry) {
        if (boost::filesystem::is_directory(entry->status())) {
            if (boost::optional<boost::filesystem::path> found = recursiveFind(entry->path(), name)) {
                return found;
            }
        }
    }
    return boost::none;
}

NodePtr VersionedNodesImpl::getNode(const NodeID& id)
{
    if (!id.isAnnotationBackup()) {
        return {};
    }
    const boost::shared_ptr<Server> server = getServer();
    if (!server) {
        ZYR_ERROR(kVersionedNodesChannel, "Couldn't get server to attach to {0}", id);
        return {};
    }
    const std::string name = id.fileName();
    const boost::optional<boost::filesystem::path> path = recursiveFind(getNodesRoot(), name);
    if (!path) {
        ZYR_ERROR(kVersionedNodesChannel, "Couldn't find file {0} in {1} to load {2}", name, getNodesRoot().string(), id);
        return {};
    }
    NodePtr node;
    try {
        const InputStreamPtr stream = LocalStorage().openRead(*path, Zyr::Crypto::KeyType::NodeState);
        CheckedTextIArchive archive(stream->get());
        archive >> node;
    } catch (...) {
        node.reset();
    }
    if (!node) {
        ZYR_ERROR(kVersionedNodesChannel, "Unable to load {0} from {1}", id, path->string());
        return {};
    }
    ZYR_DEBUG(kVersionedNodesChannel, "Loaded {0} from {1} successfully.", id, path->string());
    node->setServerPtr(server);
    return node;
}

NodeIDListPtr VersionedNodesImpl::listChildrenFor(const NodeID& id)
{
    if (!id.isChannelNode()) {
        return {};
    }
    const boost::filesystem::path folder = backupPathFor(id);
    if (!boost::filesystem::is_directory(folder)) {
        return {};
    }
    auto backups = boost::make_shared<NodeIDList>();
    for (boost::filesystem::directory_iterator entry(folder), end; entry != end; ++entry) {
        if (!boost::filesystem::is_regular_file(entry->status())) {
            continue;
        }
        try {
            if (const NodeIDPtr backup = NodeID::constructFromFileName(entry->path().filename())) {
                backups->push_back(backup);
            }
        } catch (const boost::bad_lexical_cast&) {
            // Not a backup's name.
        }
    }
    return backups;
}

Time::SteadyTimePoint VersionedNodesImpl::getChildListExpiryFor(const NodeID& /*id*/, Time::SteadyTimePoint since)
{
    return staleAtEveryLook(since);
}
