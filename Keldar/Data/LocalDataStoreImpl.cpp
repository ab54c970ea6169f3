#include "Keldar/Data/LocalDataStoreImpl.h"

#include "Keldar/Data/CheckedTextIArchive.h"
#include "Keldar/Data/LocalDataFolders.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeClass.h"
#include "Keldar/Data/NodeData/NodeData.h"
#include "Keldar/Data/NodeData/NodeDataHandle.h"
#include "Keldar/Data/NodeFactory.h"
#include "Keldar/Data/NodeIDTypes.h"
#include "Keldar/Data/NodeSerialization.h"
#include "Keldar/Data/ContentTypes.h"
#include "Keldar/Util/HashSink.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/DataPaths.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/Debug.h"
#include "Ostrum/FileSystem.h"
#include "Ostrum/Time.h"
#include "Ostrum/UUID.h"

#include <boost/archive/text_oarchive.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>

#include <map>
#include <mutex>

namespace {

const char* const kLocalDataStoreImplChannel = "LocalDataStore";
const char* const kImplChannel = "LocalDataStoreImpl";

constexpr std::size_t STORE_COPY_BLOCK_SIZE = 4096;

// One table per process, whatever the number of store objects.
struct LocalNodes {
    std::mutex mutex;
    std::map<NodeID::value_t, NodePtr> nodes;
};

LocalNodes& localNodes()
{
    static LocalNodes* const table = new LocalNodes();
    return *table;
}

bool isLocalType(const NodeID& id)
{
    return id.isLocalFile() || id.isNotebookFile();
}

NodeIDPtr newLocalFileID()
{
    return boost::make_shared<const NodeIDConcreteType<NodeIDTypes::LocalFile_type>>(
        static_cast<NodeID::value_t>(UUID::makeRandom().to_uint64()));
}

} // namespace

LocalDataStoreImpl::LocalDataStoreImpl() : infoManager_(NodeDataInfoManager::make())
{
    scanNodes();
    for (const NodeClass& nodeClass : {NodeClasses::LocalFileRoot, NodeClasses::LocalFile, NodeClasses::NotebookFile}) {
        nodeSourceClasses.push_back(nodeClass);
        childListerClasses.push_back(nodeClass);
    }
}

LocalDataStoreImpl::~LocalDataStoreImpl()
{
    if (const NodeFactoryPtr factory = NodeFactory::installedInstance()) {
        factory->unregister(static_cast<const NodeSource*>(this));
        factory->unregister(static_cast<const ChildLister*>(this));
    }
}

void LocalDataStoreImpl::init()
{
    LocalDataStore::init();
    NodeFactory::sharedPtr()->registerComponent(shared_from_this());
}

void LocalDataStoreImpl::shutdown()
{
    NodeFactory::sharedPtr()->unregister(boost::shared_ptr<Zyr::Component>(shared_from_this()));
    LocalDataStore::shutdown();
}

const NodeID& LocalDataStoreImpl::localFileRootID()
{
    static const NodeIDConcreteType<NodeIDTypes::LocalFileRoot_type>* const root
        = new NodeIDConcreteType<NodeIDTypes::LocalFileRoot_type>(0);
    return *root;
}

void LocalDataStoreImpl::forgetLoadedNodes()
{
    LocalNodes& table = localNodes();
    std::lock_guard<std::mutex> lock(table.mutex);
    table.nodes.clear();
}

bool LocalDataStoreImpl::isSavedNode(const NodePtr& node)
{
    LocalNodes& table = localNodes();
    std::lock_guard<std::mutex> lock(table.mutex);
    const auto found = table.nodes.find(node->getID().getValue());
    return found != table.nodes.end() && found->second == node;
}

boost::filesystem::path LocalDataStoreImpl::getNodeRecordFolder()
{
    return LocalDataFolders::makeFolder(DataPaths::getDocumentPath() / "Imported" / "Nodes");
}

void LocalDataStoreImpl::scanNodes()
{
    const LocalStorage storage;
    for (boost::filesystem::directory_iterator it(getNodeRecordFolder()), end; it != end; ++it) {
        const boost::filesystem::path path = it->path();
        try {
            NodePtr node;
            {
                InputStreamPtr stream = storage.openRead(path, Zyr::Crypto::KeyType::Unencrypted);
                CheckedTextIArchive archive(stream->get());
                archive >> node;
            }
            LocalNodes& table = localNodes();
            std::lock_guard<std::mutex> lock(table.mutex);
            table.nodes[node->getID().getValue()] = node;
        } catch (...) {
            ZYR_LOG_EXCEPTION(kLocalDataStoreImplChannel, fmt::format("Exception reading {0}", path.string()));
        }
    }
}

NodePtr LocalDataStoreImpl::getNode(const NodeID& id)
{
    if (id == localFileRootID()) {
        return boost::make_shared<Node>(id, "Local Documents");
    }
    if (!isLocalType(id)) {
        return NodePtr();
    }
    LocalNodes& table = localNodes();
    std::lock_guard<std::mutex> lock(table.mutex);
    const auto found = table.nodes.find(id.getValue());
    if (found == table.nodes.end()) {
        ZYR_WARN(kLocalDataStoreImplChannel, "Couldn't get local data node for {0}", id.toString());
        return NodePtr();
    }
    const NodePtr& node = found->second;
    if (id.isNotebookFile() && node->getContentType() == ContentTypes::text_html) {
        // Notebooks once kept as plain HTML; brought up to date in memory only.
        node->setContentType(ContentTypes::application_x_velmorlabs_notebook);
        node->setUploadFilename(node->getTitle() + ".note.html");
        node->setWritable(true);
    } else if (id.isLocalFile()) {
        node->setWritable(true);
    }
    return node;
}

NodeIDListPtr LocalDataStoreImpl::listChildrenFor(const NodeID& id)
{
    if (!(id == localFileRootID())) {
        return NodeIDListPtr();
    }
    auto list = boost::make_shared<NodeIDList>();
    LocalNodes& table = localNodes();
    std::lock_guard<std::mutex> lock(table.mutex);
    for (const auto& entry : table.nodes) {
        // The node's own identity: a notebook listed as a LocalFile would not
        // equal its own id and would miss getNode's notebook handling.
        list->push_back(entry.second->getIDPtr());
    }
    return list;
}

Time::SteadyTimePoint LocalDataStoreImpl::getChildListExpiryFor(const NodeID& /*id*/, Time::SteadyTimePoint since)
{
    return staleAtEveryLook(since);
}

NodePtr LocalDataStoreImpl::copyFileIntoLocalStore(const boost::filesystem::path& path, const std::string& contentType)
{
    const std::string nodeContentType = contentType.empty() ? Node::contentTypeForFilename(path.string()) : contentType;
    // A forms document comes from the encrypted store; anything else is a
    // plain file of the user's.
    const Zyr::Crypto::KeyType readKeyType = contentType == ContentTypes::application_vnd_velmorforms
                                                 ? Zyr::Crypto::KeyType::BinaryData
                                                 : Zyr::Crypto::KeyType::Unencrypted;
    InputStreamPtr input;
    try {
        input = LocalStorage().openRead(path, readKeyType);
    } catch (const LocalStorage::FileOpenError&) {
        ZYR_ERROR(kImplChannel, "Unable to open file for copying into local store, path {0}", path.string());
        return NodePtr();
    }
    const boost::filesystem::path dataPath = copyStreamToLocalStore(std::move(input), LocalStorage::ClosesInputStream());
    NodePtr node = makeNodeForLocalFile(path, dataPath);
    if (node) {
        node->setContentType(nodeContentType);
        node->setWritable(true);
        saveLocalNode(node);
    }
    return node;
}

NodePtr LocalDataStoreImpl::moveFileIntoLocalStore(const boost::filesystem::path& path, const std::string& contentType)
{
    NodePtr node = copyFileIntoLocalStore(path, contentType);
    if (!node) {
        return node;
    }
    // The record is what finds the document after a restart; until it is on
    // disk the source is the user's only lasting copy. saveLocalNode enters
    // a node in the table only once its record was written.
    if (!isSavedNode(node)) {
        ZYR_ERROR(kImplChannel, "Keeping {0} in place: the record of {1} could not be saved", path.string(), node);
        boost::system::error_code ignored;
        Zyr::filesystem::remove(pathToNodeData(node), ignored);
        return NodePtr();
    }
    boost::system::error_code ignored;
    Zyr::filesystem::remove(path, ignored);
    return node;
}

boost::filesystem::path LocalDataStoreImpl::copyStreamToLocalStore(InputStreamPtr stream,
                                                                   LocalStorage::ClosesInputStream /*marker*/)
{
    const boost::filesystem::path dataPath = LocalDataFolders::getPolicyDataFolder() / UUID::makeRandom().toString();
    // The folder alone says whether a data file is encrypted, so it alone
    // decides how the file is written.
    const bool encrypted = isLocalDataPathEncrypted(dataPath);
    const boost::filesystem::path temporary = LocalStorage::makeTempPath();
    const LocalStorage storage;
    OutputStreamPtr output
        = encrypted ? storage.openWrite(temporary, LocalDataFolders::getBinaryDataKey(), dataPath, LocalStorage::CreateNew)
                    : storage.openWrite(temporary, Zyr::Crypto::KeyType::Unencrypted, dataPath, LocalStorage::CreateNew);
    HashSink sink;
    {
        std::istream& in = stream->get();
        std::ostream& out = output->get();
        char block[STORE_COPY_BLOCK_SIZE];
        while (in) {
            in.read(block, sizeof block);
            const std::streamsize count = in.gcount();
            if (count <= 0) {
                break;
            }
            out.write(block, count);
            sink.write(block, count);
        }
        if (in.bad()) {
            BOOST_THROW_EXCEPTION(LocalStorage::FileOpenError("Reading the data to copy failed")
                                  << LocalStorage::errinfo_path(temporary));
        }
        output->flush();
        if (!out) {
            BOOST_THROW_EXCEPTION(LocalStorage::FileWriteError("Writing the data copy failed")
                                  << LocalStorage::errinfo_path(temporary));
        }
    }
    stream.reset();
    output.reset();
    const std::string hash = sink.getHash();
    ZYR_DEBUG(kLocalDataStoreImplChannel, "Copied data hash is {0}", hash);
    infoManager_->update(dataPath, NodeDataInfo(NodeDataInfoPtr(), hash, encrypted, boost::none));
    // getPolicyDataFolder made the folder.
    Zyr::filesystem::rename(temporary, dataPath);
    return dataPath;
}

NodePtr LocalDataStoreImpl::makeNodeForLocalFile(const boost::filesystem::path& sourcePath,
                                                 const boost::filesystem::path& dataPath)
{
    if (!boost::filesystem::exists(dataPath)) {
        ZYR_ERROR(kLocalDataStoreImplChannel, "Could not create LocalFile Node for missing data file {0} ({1})", dataPath.string(),
                  sourcePath.filename().string());
        return NodePtr();
    }
    return makeNodeForFile(sourcePath, dataPath, newLocalFileID());
}

NodePtr LocalDataStoreImpl::makeNodeForFile(const boost::filesystem::path& sourcePath,
                                            const boost::filesystem::path& dataPath, const NodeIDPtr& id)
{
    auto node = boost::make_shared<Node>(*id, sourcePath.filename().string());
    node->setAddedTime(Time::toInt64Millis(Time::currentUTCTime()));
    node->setNodeType(Node::NODE_TYPE_FILE);
    node->setChannelPath(dataPath.filename().string());
    ZYR_DEBUG(kLocalDataStoreImplChannel, "Created {0} from {1} ({2})", node->getID().toString(), dataPath.filename().string(),
              sourcePath.filename().string());
    return node;
}

NodePtr LocalDataStoreImpl::makeLocalNodeFrom(const NodePtr& node)
{
    const boost::shared_ptr<NodeData> data = node->getNodeDataPtr();
    if (!data) {
        return NodePtr();
    }
    InputStreamPtr stream = data->makeReadStream();
    if (!stream) {
        return NodePtr();
    }
    return makeLocalNodeFrom(node, std::move(stream), LocalStorage::ClosesInputStream());
}

NodePtr LocalDataStoreImpl::makeLocalNodeFrom(const NodePtr& node, const NodeID& newId, InputStreamPtr stream,
                                              LocalStorage::ClosesInputStream marker)
{
    NodePtr copy = node->copyWith(newId);
    copy->setServerPtr(boost::shared_ptr<Server>());
    const boost::filesystem::path dataPath = copyStreamToLocalStore(std::move(stream), marker);
    copy->setChannelPath(dataPath.filename().string());
    saveLocalNode(copy);
    return copy;
}

boost::filesystem::path LocalDataStoreImpl::pathToNodeData(const NodePtr& node)
{
    if (!isLocalType(node->getID())) {
        return boost::filesystem::path();
    }
    return LocalDataFolders::getPolicyDataFolder() / node->getChannelPath();
}

bool LocalDataStoreImpl::isLocalDataPathEncrypted(const boost::filesystem::path& path)
{
    return LocalDataFolders::isEncryptedDataPath(path);
}

void LocalDataStoreImpl::saveLocalNode(const NodePtr& node)
{
    if (!node) {
        ZYR_ERROR(kLocalDataStoreImplChannel, "Can't save {0}", node);
        return;
    }
    if (!isLocalType(node->getID())) {
        ZYR_ERROR(kLocalDataStoreImplChannel, "{0} can't be saved (wrong type)", node);
        return;
    }
    try {
        const boost::filesystem::path record = getNodeRecordFolder() / node->getID().toString();
        LocalStorage().openWriteArchive(Zyr::Crypto::KeyType::Unencrypted, record,
                                        [&](boost::archive::text_oarchive& archive) {
                                            const boost::shared_ptr<const Node> saved = node;
                                            archive << saved;
                                        });
        LocalNodes& table = localNodes();
        std::lock_guard<std::mutex> lock(table.mutex);
        table.nodes[node->getID().getValue()] = node;
    } catch (...) {
        ZYR_LOG_EXCEPTION(kLocalDataStoreImplChannel, fmt::format("Error saving Node: {0}", node));
    }
}

void LocalDataStoreImpl::setAncestorForNode(const NodePtr& node, const NodePtr& ancestor)
{
    if (!node || !ancestor) {
        return;
    }
    node->setTitle(ancestor->getTitle());
    node->setUploadFilename(ancestor->getUploadFilename());
    node->setSourceIDPtr(ancestor->getIDPtr());
    const boost::filesystem::path dataPath = pathToNodeData(node);

    NodeDataInfoPtr parentInfo;
    if (const NodeDataHandlePtr handle = ancestor->getNodeDataHandle()) {
        parentInfo = boost::make_shared<NodeDataInfo>(handle->getInfo());
    }
    boost::optional<std::string> hash;
    boost::optional<std::int64_t> downloadTime;
    if (const NodeDataHandlePtr handle = node->getNodeDataHandle()) {
        const NodeDataInfo info = handle->getInfo();
        hash = info.getDataHash();
        downloadTime = info.getDownloadTime();
    }
    infoManager_->update(dataPath, NodeDataInfo(parentInfo, hash, isLocalDataPathEncrypted(dataPath), downloadTime));
    saveLocalNode(node);
}
