// Copies of node data between data files, and the bounded browse cache.

#include "Keldar/Data/NodeData/NodeDataFactoryImpl.h"

#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeData/NodeData.h"
#include "Keldar/Data/NodeData/NodeDataHandle.h"
#include "Keldar/Data/NodeFactory.h"
#include "Keldar/Data/NodeIDTypes.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/FileSystem.h"
#include "Ostrum/Task/WorkQueue.h"

#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <vector>

namespace fs = boost::filesystem;

// Asked twice for one copy: before the work is posted, and again on the worker thread, because a
// download or another copy may have created the browse file in between.
bool NodeDataFactoryImpl::shouldCopyChannelNodeData(const fs::path& browsePath, const fs::path& channelPath)
{
    return !fs::exists(browsePath) && fs::exists(channelPath);
}

// Descending order puts the oldest file at the back of the vector, where cleanBrowseNodes can take
// it with a cheap pop_back.
bool NodeDataFactoryImpl::filesByLastModified(const BrowseFileInfo& a, const BrowseFileInfo& b)
{
    return a.lastWriteTime > b.lastWriteTime;
}

bool NodeDataFactoryImpl::removeFile(const fs::path& path, boost::system::error_code& error)
{
    return Zyr::filesystem::remove(path, error);
}

void NodeDataFactoryImpl::copyData(const InputStreamPtr& input, const OutputStreamPtr& output)
{
    LocalStorage().copyData(input, output);
}

// When no copy is needed, `then` runs on the calling thread before this returns, so under
// getNodeData it runs with the node's data lock held. When a copy is posted, `then` follows it on
// the same worker, so the download is queued only after the copy attempt and the two do not
// compete for the browse file.
void NodeDataFactoryImpl::maybeCopyChannelNodeDataThen(NodeIDPtr id, NodeDataHandlePtr handle,
                                                       std::function<void()> then)
{
    if (!id->isBrowseChannelNode()) {
        then();
        return;
    }
    // The channel node and the browse node share one id value; only the node type, and with it the
    // folder, differs.
    const fs::path channelPath = getDownloadedFilePath(*NodeID::makeChannelNodeID(id->getValue()));
    const fs::path browsePath = getDownloadedFilePath(*id);
    if (shouldCopyChannelNodeData(browsePath, channelPath)) {
        // The strong reference keeps the factory alive until the copy has ended, while the
        // download continuation holds it only weakly.
        const boost::shared_ptr<NodeDataFactoryImpl> self = shared_from_this();
        WorkQueue::sharedInstance().performOnWorkerThread([self, id, handle, then] {
            self->copyChannelNodeData(id, handle);
            then();
        });
        return;
    }
    then();
}

void NodeDataFactoryImpl::copyChannelNodeData(NodeIDPtr id, NodeDataHandlePtr handle)
{
    const fs::path channelPath = getDownloadedFilePath(*NodeID::makeChannelNodeID(id->getValue()));
    const fs::path browsePath = getDownloadedFilePath(*id);
    if (!shouldCopyChannelNodeData(browsePath, channelPath)) {
        return;
    }
    const fs::path temp = LocalStorage::makeTempPath();
    // The error code overload is used because this also runs inside the catch handlers, where a
    // second exception would replace the one being handled.
    const auto dropTemp = [&temp] {
        boost::system::error_code ignored;
        Zyr::filesystem::remove(temp, ignored);
    };
    try {
        const LocalStorage storage;
        // The data goes to the temporary path but is opened under the browse path's name, the name
        // the file bears after the rename.
        OutputStreamPtr output = storage.openWrite(temp, Zyr::Crypto::BinaryData, browsePath, LocalStorage::Truncate);
        InputStreamPtr input = storage.openRead(channelPath, Zyr::Crypto::BinaryData);
        copyData(input, output);
        output->flush();
        // The state is read after the flush, so that buffered bytes count, and before the reset,
        // which gives up the stream. Both streams are released before the rename touches the file.
        const bool written = output->good();
        output.reset();
        input.reset();
        if (!written) {
            // A short copy must never become the browse file.
            BOOST_THROW_EXCEPTION(fs::filesystem_error("The copy could not be written completely", temp,
                                                       boost::system::errc::make_error_code(boost::system::errc::io_error)));
        }
        if (fs::exists(browsePath)) {
            // Another writer was first.
            dropTemp();
            return;
        }
        Zyr::filesystem::rename(temp, browsePath);
        const NodeDataInfoManagerPtr manager = infoManager();
        // The info record has to match the file now in place. If the channel file has none, a
        // record left from an earlier browse file is removed, as it would describe other content.
        if (const NodeDataInfoPtr info = manager->readIfExists(channelPath)) {
            manager->update(browsePath, *info);
        } else {
            manager->remove(browsePath);
        }
    } catch (const fs::filesystem_error& e) {
        ZYR_WARN(kFactoryChannel, "Unable to move channel node data copy into browse node data path for {0} because {1}",
                 *id, e.what());
        dropTemp();
        return;
    } catch (...) {
        dropTemp();
        throw;
    }

    const NodeDataPtr data = handle ? handle->getData() : NodeDataPtr();
    if (!data) {
        ZYR_ERROR(kFactoryChannel, "NodeDataHandle for {0} unexpectedly had no node data object attached", *id);
        return;
    }
    // getNodeData may still hold this lock on the thread that posted the copy; the worker then
    // waits here until that call returns. Data that is already processed is not told again.
    std::lock_guard<NodeData> lock(*data);
    if (!data->isFileProcessed()) {
        data->fileEmplaced();
    }
}

void NodeDataFactoryImpl::overwriteChannelNodeDataForNode(const NodeID& target, NodeIDPtr source)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const NodePtr sourceNode = NodeFactory::sharedInstance().getNode(source);
    if (!sourceNode) {
        return;
    }
    const fs::path sourcePath = finalPathFor(*sourceNode);
    if (!fs::exists(sourcePath)) {
        return;
    }
    const fs::path targetPath = getDownloadedFilePath(target);

    // Written beside and renamed onto the target only when complete: a
    // truncated file under the old record's hash would pass every later
    // conditional download as unchanged.
    const fs::path temp = LocalStorage::makeTempPath();
    try {
        LocalStorage().openWrite(temp, Zyr::Crypto::BinaryData, targetPath, LocalStorage::Truncate,
                                 [&](OutputStreamPtr output) {
                                     copyData(sourceNode->getNodeDataPtr()->makeReadStream(), output);
                                 });
    } catch (...) {
        boost::system::error_code ignored;
        Zyr::filesystem::remove(temp, ignored);
        throw;
    }

    infoManager()->remove(targetPath);
    // Removing the stored record is not enough for a live handle: it was given its own future of
    // the record when it was created, so it has to drop that as well.
    if (const NodeDataHandlePtr handle = cachedNodeData(target)) {
        handle->invalidateInfo();
    }
    existingDataIsStale(target);
}

// The size limit applies only from four files up, so a few large files may stay. Four files of 40
// MiB total 160 MiB and start a clean-up; once the oldest is gone, three remain and the loop
// stops, although 120 MiB is still above the limit. By count alone, 201 small files lose one.
void NodeDataFactoryImpl::cleanBrowseNodes()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const fs::path folder = getDownloadedFilePathBase(NodeIDConcreteType<NodeIDTypes::BrowseChannelNode_type>::type());

    std::vector<BrowseFileInfo> files;
    std::uint64_t count = 0;
    std::uint64_t total = 0;
    for (fs::directory_iterator it(folder), end; it != end; ++it) {
        // symlink_status does not follow links, so a link is skipped like a folder: neither
        // counted nor removed.
        if (!fs::is_regular_file(it->symlink_status())) {
            continue;
        }
        const fs::path& path = it->path();
        const std::uint64_t size = fs::file_size(path);
        files.push_back({static_cast<std::int64_t>(fs::last_write_time(path)), size, path});
        ++count;
        total += size;
    }
    const auto overLimits = [&] {
        return count > kMaxBrowseFiles || (total >= kBrowseBytesLimit && count >= kMinBrowseFilesForSize);
    };
    if (!overLimits()) {
        return;
    }

    std::sort(files.begin(), files.end(), filesByLastModified);
    const NodeDataInfoManagerPtr manager = infoManager();
    while (overLimits() && !files.empty()) {
        const BrowseFileInfo oldest = files.back();
        files.pop_back();
        boost::system::error_code error;
        removeFile(oldest.path, error);
        if (error) {
            ZYR_WARN(kImplChannel, "Unable to remove browse data file {0} due to {1}", oldest.path.string(),
                     error.message());
            // The file has left the list but stays in count and total, as it still takes up space.
            // The next oldest is tried instead, and the loop ends at the latest when the list is
            // empty.
            continue;
        }
        total -= oldest.size;
        --count;
        manager->remove(oldest.path);
    }
}
