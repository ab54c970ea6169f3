/*
 * Applies one received node to the search index, reading it from a node file or from a body in
 * memory. The data is a JSON value, then a colon, then optional gzip text that is decompressed
 * only as the index reads it. An item runs either on its own through operator(), which reads,
 * indexes and finishes it, or through apply(), which leaves a written item open for release(),
 * finishItem() or finishKeepingFile(). The flags applied_, released_ and finished_ tie these paths
 * together: they decide what happens to the file and keep the sync index from being told twice
 * that the item ended.
 */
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
#include <boost/iostreams/device/array.hpp>
#include <boost/iostreams/filtering_stream.hpp>
#include <boost/iostreams/stream.hpp>
#include <boost/make_shared.hpp>
#include <nlohmann/json.hpp>

namespace {

std::string describeGzipDamage(const std::ios_base::failure& failure)
{
    // Only a gzip_error carries a gzip code. Another stream failure, such as one from the source
    // below the filter, is described by its own text.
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
    // 15 window bits is the largest deflate window (32 KB), so streams made with a smaller one
    // decompress too.
    explicit ParsedTextDecompressor(std::string nodeFile)
        : boost::iostreams::gzip_decompressor(15, 4096), nodeFile_(std::move(nodeFile))
    {
    }

    // Hides the base filter's read(), so the chain calls this one. Returning -1 is how a Boost
    // filter reports the end, which makes damage look like a normal end of text to the reader.
    template <typename Source>
    std::streamsize read(Source& source, char* s, std::streamsize n)
    {
        if (damaged_) {
            return -1;
        }
        try {
            const std::streamsize count = boost::iostreams::gzip_decompressor::read(source, s, n);
            if (count > 0) {
                // Counts only reads that returned. If two reads gave 4096 bytes each and the third
                // threw, the log says 8192, whatever the third had already produced.
                decompressed_ += count;
            }
            return count;
        } catch (const std::ios_base::failure& e) {
            // Stays set, so later reads end at once without touching the failed decompressor
            // again, and the error is logged once per stream.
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
// node's stream (the decrypting node-file stream, or its body in memory),
// which it keeps open.
class DecompressingStream : public boost::iostreams::filtering_istream {
public:
    DecompressingStream(const std::string& name, std::istream& source, boost::shared_ptr<void> keep)
        : keep_(std::move(keep))
    {
        // The filter has to go in before the source: pushing the source completes the chain, and
        // nothing can be added after it.
        push(ParsedTextDecompressor(name));
        push(source);
    }
    // Members are destroyed before base classes, so keep_ would let go of the source while the
    // base's chain still referred to it. Resetting here takes the chain down first.
    ~DecompressingStream() override { reset(); }

private:
    boost::shared_ptr<void> keep_;
};

// A node's body held in memory, read as its decrypted node file would be.
class NodeBodyStream {
public:
    // The stream reads the string's own memory without copying it. body_ must be declared before
    // stream_ and is used here in place of the parameter, which has been moved from. The body must
    // not be null.
    explicit NodeBodyStream(boost::shared_ptr<const std::string> body)
        : body_(std::move(body)), stream_(body_->data(), body_->size())
    {
    }
    std::istream& get() { return stream_; }

private:
    const boost::shared_ptr<const std::string> body_;
    boost::iostreams::stream<boost::iostreams::array_source> stream_;
};

// The first JSON value of the stream, as JsonFile reads one: the stream is
// left one character after it (a number ends where the parser stopped).
JsonWrapperPtr readFirstValue(std::istream& in)
{
    if (in.peek() == std::char_traits<char>::eof()) {
        return {};
    }
    JsonValue value;
    // With exceptions off, malformed JSON makes sax_parse() return false. Non-strict parsing
    // accepts further data after the value, which is needed because the gzip text follows in the
    // same stream.
    nlohmann::detail::json_sax_dom_parser<JsonValue> sax(value, /*allow_exceptions=*/false);
    if (!JsonValue::sax_parse(in, &sax, JsonValue::input_format_t::json, /*strict=*/false) || value.is_discarded()
        || value.is_null()) {
        return {};
    }
    // The parser has to read one character past a number to find its end, so that character is
    // already gone. Objects, strings and the like end on their own last character, and the extra
    // one is taken here.
    if (!value.is_number() && in.peek() != std::char_traits<char>::eof()) {
        in.get();
    }
    return JsonWrapper::make(value);
}

} // namespace

// A non-null body takes precedence: the node is then read from memory and nodeFile is not opened.
// Without an ackCollector the node is still indexed, but no download is queued for it.
DoNodeUpdate::DoNodeUpdate(const boost::shared_ptr<SyncIndexImpl>& syncIndex, const Zyr::filesystem::path& nodeFile,
                           const std::string& changeType, const boost::shared_ptr<SyncAck>& ackCollector,
                           const boost::shared_ptr<DataStore>& dataStore, boost::shared_ptr<const std::string> body)
    : HasDataStoreRef(dataStore), syncIndex_(syncIndex), nodeFile_(nodeFile), body_(std::move(body)),
      changeType_(changeType), ackCollector_(ackCollector)
{
}

DoNodeUpdate::~DoNodeUpdate() = default;

// The early return needs no finishItem(), because readNodeAndContent() has already finished the
// item whenever it returns empty. A cancelled or throwing run reaches the call at the end instead.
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

// An empty result means the item is already finished. An exception from opening, parsing or
// building the node leaves it unfinished, and the caller has to deal with that.
boost::shared_ptr<Node> DoNodeUpdate::readNodeAndContent()
{
    // The stream the node is read from, and what keeps it open.
    InputStreamPtr fileStream;
    boost::shared_ptr<NodeBodyStream> bodyStream;
    if (body_) {
        bodyStream = boost::make_shared<NodeBodyStream>(body_);
    } else {
        fileStream = LocalStorage().openRead(nodeFile_, Zyr::Crypto::KeyType::NodeState);
    }
    std::istream& in = body_ ? bodyStream->get() : fileStream->get();
    JsonWrapperPtr json;
    if (body_) {
        json = readFirstValue(in);
    } else {
        JsonFile reader(fileStream);
        json = reader.readNext();
    }
    if (!json) {
        if (body_) {
            ZYR_ERROR("SyncIndex", "JsonWrapperPtr was NULL in DoNodeUpdate() for a node of {0} bytes received",
                      body_->size());
        } else {
            ZYR_ERROR("SyncIndex", "JsonWrapperPtr was NULL in DoNodeUpdate() for file {0} : file exists={1}",
                      nodeFile_.string(), boost::filesystem::exists(nodeFile_));
        }
        finishItem();
        return {};
    }
    std::string contentType;
    NodeIDPtr id;
    // The content type picks the kind of id: the two form types give a FormInstance id, and
    // everything else, a missing contentType included, gives a ChannelNode id with the same
    // number.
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
    // Cleared first so that a node without the key ends with an empty hash, which needsDownload()
    // takes as nothing to compare.
    latestFileHash_.clear();
    json->read("latestFileHash", latestFileHash_);
    const boost::shared_ptr<Node> node = boost::make_shared<Node>(*id, *json, store->getServer());
    ZYR_DEBUG("SyncIndex", "Read node {0} \"{1}\"", *id, node->getTitle());
    // The parsed text is optional. A failure in this block is logged and the node is still
    // returned, to be indexed without text.
    try {
        bool separatorFound = false;
        if (in.good()) {
            char c = 0;
            // Skips whatever stands between the JSON value and the first colon; the compressed
            // bytes start right after it. Without a colon the loop runs to the end and no content
            // is set.
            while (in.get(c)) {
                if (c == ':') {
                    separatorFound = true;
                    break;
                }
            }
        }
        // Nothing after the separator is no text, not a damaged one.
        if (separatorFound && in.peek() != std::char_traits<char>::eof()) {
            // The text is read after this method has returned, when the local pointers are gone.
            // This pointer shares ownership of whichever object holds the stream, so the reference
            // passed along stays valid.
            const boost::shared_ptr<void> keep = body_ ? boost::shared_ptr<void>(bodyStream)
                                                       : boost::shared_ptr<void>(fileStream);
            node->setParsedContent(boost::make_shared<DecompressingStream>(
                body_ ? std::string("a node received") : nodeFile_.string(), in, keep));
        }
    } catch (...) {
        ZYR_LOG_EXCEPTION("SyncIndex", fmt::format("Error trying to get parsed content stream: {0}", *id));
    }
    return node;
}

// Without a store or an index it returns with applied_ still false, so release() treats the item
// as one that was never written.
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
    // Set only after the write returned, so a throwing write does not count as applied. It comes
    // before the download step, so a failure there does not undo it. The time and id are copied
    // because release() runs without the node.
    applied_ = true;
    appliedSyncTime_ = node->getSyncTime();
    appliedId_ = node->getID().getValue();
    if (ackCollector_) {
        queueDownloadIfNeeded(node);
    }
}

// Only an added file whose stored data already has the announced hash is spared the download.
// Other change types and files without a latestFileHash are fetched again; nodes that are not
// files never are.
bool DoNodeUpdate::needsDownload(const boost::shared_ptr<Node>& node)
{
    const boost::shared_ptr<DataStore> store = getDataStore();
    if (!store || !node->isFile()) {
        return false;
    }
    if (changeType_ == SyncIndexImpl::ENTITY_CHANGE_ADD && !latestFileHash_.empty()) {
        const NodeDataInfoPtr info = store->getNodeDataFactory()->getNodeDataInfoIfFileAndDataExist(node);
        // Only the announced hash is lowercased: "AB12" matches a stored "ab12", so the comparison
        // relies on the stored hash being lower case.
        if (info && info->getDataHash() && *info->getDataHash() == StringUtil::toLower(latestFileHash_)) {
            return false;
        }
    }
    return true;
}

void DoNodeUpdate::queueDownloadIfNeeded(const boost::shared_ptr<Node>& node)
{
    if (!needsDownload(node)) {
        return;
    }
    // Inside apply() the download is collected for the caller; in a run through operator()
    // downloads_ is null and the request goes straight to the queue.
    if (downloads_) {
        downloads_->push_back({node->getIDPtr(), node->getTitle()});
        return;
    }
    if (const boost::shared_ptr<DataStore> store = getDataStore()) {
        store->getDownloadQueue()->queueDownloadFor(node->getIDPtr(), static_cast<RequestPriority>(1), node, false);
    }
}

// Does not finish an item it has written: the sync index hears of its end only when finishItem()
// or finishKeepingFile() is called later. An item whose node could not be read may already be
// finished on return.
void DoNodeUpdate::apply(std::vector<DownloadQueue::QueuedDownload>& downloads)
{
    if (syncIndex_->isCancelled() || finished_ || released_) {
        return;
    }
    downloads_ = &downloads;
    try {
        if (const boost::shared_ptr<Node> node = readNodeAndContent()) {
            updateIndex(node);
        }
    } catch (...) {
        ZYR_LOG_EXCEPTION("SyncIndex", fmt::format("Unexpected error in DoNodeUpdate() for file {0}",
                                                   nodeFile_.string()));
    }
    // The list belongs to the caller and is borrowed for this call only. The catch above lets a
    // failed node reach this line too, so no pointer to the list is left behind.
    downloads_ = nullptr;
}

// Settles the file's fate once; later calls do nothing. It does not report the item as ended, so
// finishItem() may still follow and will then only do that.
void DoNodeUpdate::release()
{
    if (released_) {
        return;
    }
    released_ = true;
    if (applied_) {
        // Deleted (and acknowledged) once an index commit holds the node.
        syncIndex_->nodeApplied(nodeFile_, ackCollector_, appliedId_, changeType_, appliedSyncTime_);
    } else if (!body_) {
        // An item that was not applied has no commit to wait for, so its file goes at once. A
        // failed removal is ignored and does not keep the item from finishing.
        boost::system::error_code ignored;
        Zyr::filesystem::remove(nodeFile_, ignored);
    }
}

void DoNodeUpdate::finishKeepingFile()
{
    if (finished_) {
        return;
    }
    finished_ = true;
    // Marking the item released without calling release() is what keeps the file: a later
    // release() returns at once, neither deleting it nor passing it to nodeApplied().
    released_ = true;
    syncIndex_->nodeUpdateFinished();
}

void DoNodeUpdate::finishItem()
{
    if (finished_) {
        return;
    }
    // Set before the work below so that a repeated call returns early. release() runs before
    // nodeUpdateFinished(), so the sync index has been handed an applied node by the time it
    // learns that the item ended.
    finished_ = true;
    release();
    syncIndex_->nodeUpdateFinished();
}
