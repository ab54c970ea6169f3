#include "Keldar/Data/NodeData/NodeDataInfoManager.h"

#include "Keldar/Data/LocalDataFolders.h"
#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Security/KeyList.h"
#include "Ostrum/Debug/Debug.h"
#include "Ostrum/FileSystem.h"
#include "Ostrum/Task/WorkQueue.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>

#include <stdexcept>

using Zyr::Crypto::KeyType;
namespace fs = boost::filesystem;

namespace {

NodeDataInfo readInfoFile(const fs::path& infoPath)
{
    InputStreamPtr in = LocalStorage().openRead(infoPath, KeyType::NodeState);
    return NodeDataInfo::readArchive(in->get());
}

// Through a new temporary file renamed over the info file, so the old record
// stays whole until the new one is.
void writeTask(const fs::path& dataFile, const NodeDataInfo& info)
{
    try {
        const fs::path infoPath = NodeDataInfoManager::getInfoPath(dataFile);
        const fs::path tempPath = LocalStorage::makeTempPath();
        {
            OutputStreamPtr out
                = LocalStorage().openWrite(tempPath, KeyType::NodeState, infoPath, LocalStorage::CreateNew);
            NodeDataInfo::writeArchive(out->get(), info);
            out->flush();
            if (!out->good()) {
                throw LocalStorage::FileWriteError("The stream failed while writing")
                    << LocalStorage::errinfo_path(tempPath);
            }
        }
        Zyr::filesystem::rename_making_folder(tempPath, infoPath);
    } catch (...) {
        ZYR_LOG_EXCEPTION("NodeDataInfoWrite", "Unexpected exception in NodeDataInfoWrite");
    }
}

// The plain content's digest. A file of the local data folders is read as
// its folder says it is stored, whatever the binary-data key type's rule
// says now (a plain file stays plain under an encrypting server, an
// encrypted one stays encrypted after it); any other file with the
// binary-data key type.
enum class StoredAs { Plain, Encrypted, ByKeyType };

// Where the folders cannot be made, no file is in them.
StoredAs storedAs(const fs::path& dataFile)
{
    try {
        if (LocalDataFolders::isPlaintextDataPath(dataFile)) {
            return StoredAs::Plain;
        }
        if (LocalDataFolders::isEncryptedDataPath(dataFile)) {
            return StoredAs::Encrypted;
        }
    } catch (const fs::filesystem_error&) {
    }
    return StoredAs::ByKeyType;
}

std::string hashOf(const fs::path& dataFile)
{
    const LocalStorage storage;
    const StoredAs form = storedAs(dataFile);
    if (form == StoredAs::Plain) {
        return storage.hashOfFile(dataFile, KeyType::Unencrypted);
    }
    if (form == StoredAs::ByKeyType) {
        return storage.hashOfFile(dataFile, KeyType::BinaryData);
    }
    InputStreamPtr stream;
    if (fs::exists(dataFile)) {
        try {
            stream = storage.openRead(dataFile, LocalDataFolders::getBinaryDataKey());
        } catch (const LocalStorage::FileOpenError&) {
        } catch (const KeyList::KeyListNotLoaded&) {
        }
    }
    return stream ? LocalStorage::hashOfStream(stream->get()) : std::string();
}

// Throws when the record cannot be had; the callers log it.
NodeDataInfo readOrCreate(const fs::path& dataFile)
{
    const fs::path infoPath = NodeDataInfoManager::getInfoPath(dataFile);
    if (!fs::exists(infoPath)) {
        writeTask(dataFile, NodeDataInfo(NodeDataInfoPtr(), hashOf(dataFile), boost::none, boost::none));
    }
    return readInfoFile(infoPath);
}

// The read-or-create step of the hash-updating tasks, logged as the read
// task logs it; none when it failed.
boost::optional<NodeDataInfo> readOrCreateStep(const fs::path& dataFile)
{
    try {
        return readOrCreate(dataFile);
    } catch (...) {
        ZYR_LOG_EXCEPTION("NodeDataInfoReadOrCreate", "Unexpected exception in NodeDataInfoReadOrCreate");
        return boost::none;
    }
}

// The hash tasks: read or create the record, and when the content's digest
// differs from the record's, write the record made from the old one and
// the new digest.
void rehash(const fs::path& dataFile, const char* channel, const char* message,
            NodeDataInfo (*makeRecord)(const NodeDataInfo& old, const std::string& hash))
{
    const boost::optional<NodeDataInfo> old = readOrCreateStep(dataFile);
    if (!old) {
        return;
    }
    try {
        const std::string hash = hashOf(dataFile);
        if (old->getDataHash() != hash) {
            writeTask(dataFile, makeRecord(*old, hash));
        }
    } catch (...) {
        ZYR_LOG_EXCEPTION(channel, message);
    }
}

void post(WorkQueue::Runnable task)
{
    WorkQueue::sharedInstance().performSequential(task);
}

} // namespace

NodeDataInfoManagerPtr NodeDataInfoManager::make()
{
    return NodeDataInfoManagerPtr(new NodeDataInfoManager);
}

fs::path NodeDataInfoManager::getInfoPath(const fs::path& dataFile)
{
    if (dataFile.empty()) {
        throw std::runtime_error("dataFile path was empty trying to calculate info path");
    }
    const fs::path infoFolder = dataFile.parent_path() / "Info";
    if (fs::is_regular_file(infoFolder)) {
        Zyr::filesystem::remove(infoFolder);
        LocalDataFolders::makeFolder(infoFolder);
    }
    return infoFolder / dataFile.filename();
}

boost::shared_future<NodeDataInfo> NodeDataInfoManager::read(const fs::path& dataFile)
{
    auto promise = boost::make_shared<boost::promise<NodeDataInfo>>();
    boost::shared_future<NodeDataInfo> future(promise->get_future());
    post([self = shared_from_this(), dataFile, promise]() mutable {
        try {
            promise->set_value(readOrCreate(dataFile));
        } catch (...) {
            ZYR_LOG_EXCEPTION("NodeDataInfoReadOrCreate", "Unexpected exception in NodeDataInfoReadOrCreate");
        }
        // An unfulfilled promise breaks here, when the task ends, so nobody
        // waits for ever.
        promise.reset();
    });
    return future;
}

NodeDataInfoPtr NodeDataInfoManager::readIfExists(const fs::path& dataFile)
{
    try {
        const fs::path infoPath = getInfoPath(dataFile);
        if (!fs::exists(infoPath)) {
            return {};
        }
        return boost::make_shared<NodeDataInfo>(readInfoFile(infoPath));
    } catch (...) {
        ZYR_LOG_EXCEPTION("NodeDataInfoManager", "Unexpected exception in readIfExists");
        return {};
    }
}

void NodeDataInfoManager::update(const fs::path& dataFile, const NodeDataInfo& info)
{
    post([self = shared_from_this(), dataFile, info] { writeTask(dataFile, info); });
}

void NodeDataInfoManager::updateHashOnly(const fs::path& dataFile)
{
    post([self = shared_from_this(), dataFile] {
        rehash(dataFile, "NodeDataInfoUpdateHash", "", [](const NodeDataInfo& old, const std::string& hash) {
            return NodeDataInfo(old.getParentInfo(), hash, old.getIsEncrypted(), old.getDownloadTime());
        });
    });
}

void NodeDataInfoManager::createNewGenerationIfChanged(const fs::path& dataFile)
{
    post([self = shared_from_this(), dataFile] {
        rehash(dataFile, "NodeDataInfoRegenerate", "Unexpected exception in NodeDataInfoRegenerate",
               [](const NodeDataInfo& old, const std::string& hash) {
                   return NodeDataInfo(boost::make_shared<NodeDataInfo>(old), hash, old.getIsEncrypted(),
                                       old.getDownloadTime());
               });
    });
}

void NodeDataInfoManager::remove(const fs::path& dataFile)
{
    post([self = shared_from_this(), dataFile] {
        try {
            Zyr::filesystem::remove(getInfoPath(dataFile));
        } catch (...) {
            ZYR_LOG_EXCEPTION("NodeDataInfoRemove", "Unexpected exception in NodeDataInfoRemove");
        }
    });
}
