#include "Keldar/Data/DoNodeUpdate.h"

#include "Keldar/Data/ContentTypes.h"
#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/DownloadQueue.h"
#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeData/NodeDataFactory.h"
#include "Keldar/Data/NodeData/NodeDataInfo.h"
#include "Keldar/Data/NodeIDTypes.h"
#include "Keldar/Data/NodeSource/NodeIndex.h"
#include "Keldar/Data/SyncAck.h"
#include "Keldar/Data/SyncIndexImpl.h"
#include "Keldar/JSON/JsonFile.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/Debug.h"
#include "Ostrum/StringUtil.h"

#include <boost/filesystem/operations.hpp>
#include <boost/iostreams/filter/gzip.hpp>
#include <boost/iostreams/filtering_stream.hpp>
#include <boost/make_shared.hpp>

namespace {

std::string describeGzipDamage(const std::ios_base::failure& failure)
{
    const auto* gzip = dynamic_cast<const boost::iostreams::gzip_error*>(&failure);
    if (!gzip) {
        return failure.what();
    }
    switch (gzip->error()) {
    case boost::iostreams::gzip::zlib_error:
        return fmt::format("corrupt compressed data, zlib error {0}", gzip->zlib_error_code());
    case boost::iostreams::gzip::bad_crc:
        return "checksum mismatch";
    case boost::iostreams::gzip::bad_length:
        return "length mismatch";
    case boost::iostreams::gzip::bad_header:
        return "no gzip header";
    case boost::iostreams::gzip::bad_footer:
        return "cut short";
    case boost::iostreams::gzip::bad_method:
        return "unknown compression method";
    default:
        return failure.what();
    }
}

// The gzip decompressor of the parsed text, ending the text where the
// stream is damaged (cut short, corrupt, not gzip, or unreadable) with an
// error naming the file: the index takes whatever text it gets as whole,
// so only the log tells a damaged one.
class ParsedTextDecompressor : public boost::iostreams::gzip_decompressor {
public:
    explicit ParsedTextDecompressor(std::string nodeFile)
        : boost::iostreams::gzip_decompressor(15, 4096), nodeFile_(std::move(nodeFile))
    {
    }

    template <typename Source>
    std::streamsize read(Source& source, char* s, std::streamsize n)
    {
        if (damaged_) {
            return -1;
        }
        try {
            const std::streamsize count = boost::iostreams::gzip_decompressor::read(source, s, n);
            if (count > 0) {
                decompressed_ += count;
            }
            return count;
        } catch (const std::ios_base::failure& e) {
            damaged_ = true;
            ZYR_ERROR("SyncIndex",
                      "The parsed text of node file {0} is damaged after {1} bytes ({2}): the rest is not indexed",
                      nodeFile_, decompressed_, describeGzipDamage(e));
            return -1;
        }
    }

private:
    std::string nodeFile_;
    std::int64_t decompressed_ = 0;
    bool damaged_ = false;
};

// The parsed text: gzip, decompressed through a 4096-byte buffer from the
// decrypting node-file stream, which it keeps open.
class DecompressingStream : public boost::iostreams::filtering_istream {
public:
    explicit DecompressingStream(const InputStreamPtr& source) : source_(source)
    {
        push(ParsedTextDecompressor(source_->path().string()));
        push(source_->get());
    }
    ~DecompressingStream() override { reset(); }

private:
    InputStreamPtr source_;
};

} // namespace

DoNodeUpdate::DoNodeUpdate(const boost::shared_ptr<SyncIndexImpl>& syncIndex, const Zyr::filesystem::path& nodeFile,
                           const std::string& changeType, const boost::shared_ptr<SyncAck>& ackCollector,
                           const boost::shared_ptr<DataStore>& dataStore)
    : HasDataStoreRef(dataStore), syncIndex_(syncIndex), nodeFile_(nodeFile), changeType_(changeType),
      ackCollector_(ackCollector)
{
}

DoNodeUpdate::~DoNodeUpdate() = default;

void DoNodeUpdate::operator()()
{
    if (!syncIndex_->isCancelled()) {
        try {
            const boost::shared_ptr<Node> node = readNodeAndContent();
            if (!node) {
                return;
            }
            updateIndex(node);
        } catch (...) {
            ZYR_LOG_EXCEPTION("SyncIndex", fmt::format("Unexpected error in DoNodeUpdate() for file {0}",
                                                       nodeFile_.string()));
        }
    }
    finishItem();
}

boost::shared_ptr<Node> DoNodeUpdate::readNodeAndContent()
{
    const InputStreamPtr stream = LocalStorage().openRead(nodeFile_, Zyr::Crypto::KeyType::NodeState);
    JsonFile reader(stream);
    const JsonWrapperPtr json = reader.readNext();
    if (!json) {
        ZYR_ERROR("SyncIndex", "JsonWrapperPtr was NULL in DoNodeUpdate() for file {0} : file exists={1}",
                  nodeFile_.string(), boost::filesystem::exists(nodeFile_));
        finishItem();
        return {};
    }
    std::string contentType;
    NodeIDPtr id;
    if (json->read("contentType", contentType)
        && (contentType == ContentTypes::application_vnd_velmorforms || contentType == ContentTypes::application_json)) {
        id = boost::make_shared<NodeIDConcreteType<NodeIDTypes::FormInstance_type>>(json->getInt64_t("id"));
    } else {
        id = boost::make_shared<NodeIDConcreteType<NodeIDTypes::ChannelNode_type>>(json->getInt64_t("id"));
    }
    ZYR_DEBUG("SyncIndex", "About to {0} {1}", changeType_, *id);
    const boost::shared_ptr<DataStore> store = getDataStore();
    if (!store) {
        ZYR_ERROR("DoNodeUpdate", "{0}", "DataStore not available");
        finishItem();
        return {};
    }
    latestFileHash_.clear();
    json->read("latestFileHash", latestFileHash_);
    const boost::shared_ptr<Node> node = boost::make_shared<Node>(*id, *json, store->getServer());
    ZYR_DEBUG("SyncIndex", "Read node {0} \"{1}\"", *id, node->getTitle());
    try {
        std::istream& in = stream->get();
        bool separatorFound = false;
        if (in.good()) {
            char c = 0;
            while (in.get(c)) {
                if (c == ':') {
                    separatorFound = true;
                    break;
                }
            }
        }
        // Nothing after the separator is no text, not a damaged one.
        if (separatorFound && in.peek() != std::char_traits<char>::eof()) {
            node->setParsedContent(boost::make_shared<DecompressingStream>(stream));
        }
    } catch (...) {
        ZYR_LOG_EXCEPTION("SyncIndex", fmt::format("Error trying to get parsed content stream: {0}", *id));
    }
    return node;
}

void DoNodeUpdate::updateIndex(const boost::shared_ptr<Node>& node)
{
    const boost::shared_ptr<DataStore> store = getDataStore();
    if (!store) {
        return;
    }
    const boost::shared_ptr<NodeIndex> index = store->getNodeIndex();
    if (!index) {
        return;
    }
    if (changeType_ == SyncIndexImpl::ENTITY_CHANGE_ADD) {
        // The run commits the index once for a batch of applied nodes, and
        // only then deletes their files and acknowledges them.
        index->writeNodeCommittedByCaller(node);
    } else {
        index->writeNode(node);
    }
    applied_ = true;
    appliedSyncTime_ = node->getSyncTime();
    appliedId_ = node->getID().getValue();
    if (ackCollector_) {
        queueDownloadIfNeeded(node);
    }
}

void DoNodeUpdate::queueDownloadIfNeeded(const boost::shared_ptr<Node>& node)
{
    const boost::shared_ptr<DataStore> store = getDataStore();
    if (!store || !node->isFile()) {
        return;
    }
    if (changeType_ == SyncIndexImpl::ENTITY_CHANGE_ADD && !latestFileHash_.empty()) {
        const NodeDataInfoPtr info = store->getNodeDataFactory()->getNodeDataInfoIfFileAndDataExist(node);
        if (info && info->getDataHash() && *info->getDataHash() == StringUtil::toLower(latestFileHash_)) {
            return;
        }
    }
    store->getDownloadQueue()->queueDownloadFor(node->getIDPtr(), static_cast<RequestPriority>(1), node, false);
}

void DoNodeUpdate::finishItem()
{
    if (finished_) {
        return;
    }
    finished_ = true;
    if (applied_) {
        // Deleted (and acknowledged) once an index commit holds the node.
        syncIndex_->nodeApplied(nodeFile_, ackCollector_, appliedId_, changeType_, appliedSyncTime_);
    } else {
        boost::system::error_code ignored;
        Zyr::filesystem::remove(nodeFile_, ignored);
    }
    syncIndex_->nodeUpdateFinished();
}
