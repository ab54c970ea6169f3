#include "TestSupport/Loopback/SyncListModel.h"

#include <nlohmann/json.hpp>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <sstream>
#include <stdexcept>

namespace VelmorTest {

namespace {

struct ListedChange {
    std::int64_t id = 0;
    std::string changeType;
    std::int64_t syncTime = 0;
};

std::string syncListGzip(const std::string& text)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    std::string out(deflateBound(&stream, static_cast<uLong>(text.size())) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END) {
        throw std::runtime_error("deflate did not finish");
    }
    return out;
}

} // namespace

struct SyncListModel::State {
    State(SyncAckModel& acks, SyncAckModel::Device device) : journal(acks), device(std::move(device)) {}

    SyncAckModel& journal;
    const SyncAckModel::Device device;
    mutable std::mutex mutex;
    std::condition_variable heldReleased;
    std::map<std::int64_t, ServerNode> nodes;
    std::vector<ListedChange> listedOnly;
    std::int64_t clock = 1000;
    std::int64_t deleteTime = 0;
    std::size_t pageSize = 50;
    std::int64_t totalDownloadSize = 0;
    std::deque<std::optional<PageFault>> pageFaults;
    std::vector<std::string> pageRequests;
    std::map<std::int64_t, int> nodeRequests;
    std::vector<std::int64_t> withoutContent;
    // The pages of the current list, with the creation time of each.
    std::deque<std::pair<std::int64_t, std::vector<ListedChange>>> pages;
    std::size_t changesLeft = 0;
    int holdAfter = -1;
    int answeredSinceHold = 0;
    int held = 0;
    bool released = false;
    bool down = false;

    void snapshot()
    {
        // A change that a later one of its node superseded is not sent.
        const std::vector<SyncAckModel::Change> lines = journal.journal(device);
        std::map<std::int64_t, std::size_t> latest;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            latest[lines[i].node] = i;
        }
        std::vector<ListedChange> changes;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (!lines[i].acknowledged && latest[lines[i].node] == i) {
                changes.push_back({lines[i].node, lines[i].changeType, lines[i].syncTime});
            }
        }
        changes.insert(changes.end(), listedOnly.begin(), listedOnly.end());
        listedOnly.clear();
        deleteTime = 0;
        pages.clear();
        changesLeft = changes.size();
        std::vector<ListedChange> page;
        std::optional<std::int64_t> pageDeleteTime;
        const auto flush = [&] {
            pages.emplace_back(pageDeleteTime.value_or(clock), std::move(page));
            page.clear();
            pageDeleteTime.reset();
        };
        for (const ListedChange& change : changes) {
            const bool isDelete = change.changeType == "delete";
            if (page.size() >= pageSize || (isDelete && pageDeleteTime && *pageDeleteTime != change.syncTime)) {
                flush();
            }
            if (isDelete) {
                pageDeleteTime = change.syncTime;
            }
            page.push_back(change);
        }
        if (!page.empty() || pages.empty()) {
            flush();
        }
    }

    std::string nextPage()
    {
        if (pages.empty()) {
            snapshot();
        }
        auto [creationTime, changes] = std::move(pages.front());
        pages.pop_front();
        changesLeft -= std::min(changesLeft, changes.size());
        nlohmann::json list = nlohmann::json::array();
        for (const ListedChange& change : changes) {
            const auto node = nodes.find(change.id);
            list.push_back({{"entityChangeType", change.changeType},
                            {"handle", {{"id", change.id}, {"type", "com.velmor.zyr.client.ChannelNode"}}},
                            {"binaryDownloadSize", node == nodes.end() ? 0 : node->second.size}});
        }
        const nlohmann::json page = {{"syncListCreationTime", creationTime},
                                     {"nodeChanges", list},
                                     {"remainingItems", changesLeft},
                                     {"finished", pages.empty()},
                                     {"totalDownloadSize", totalDownloadSize}};
        return page.dump();
    }

    Reply syncList(const RecordedRequest& request)
    {
        std::lock_guard<std::mutex> lock(mutex);
        const bool newList = request.target.find("newSyncList=true") != std::string::npos;
        pageRequests.push_back(newList ? "true" : "false");
        if (down) {
            Reply reply;
            reply.closeWithoutAnswer = true;
            return reply;
        }
        if (newList) {
            snapshot();
        }
        std::optional<PageFault> fault;
        if (!pageFaults.empty()) {
            fault = pageFaults.front();
            pageFaults.pop_front();
        }
        if (fault) {
            switch (*fault) {
            case PageFault::Malformed:
                return Reply::text(200, R"({"nodeChanges": [{"entityChangeType": )",
                                   {{"Content-Type", "application/json"}});
            case PageFault::Unavailable:
                return Reply::text(503, "Service Unavailable");
            case PageFault::CutOff: {
                Reply reply = Reply::text(200, R"({"syncListCreationTime": 1, "nodeChanges": [], "finished": true})",
                                          {{"Content-Type", "application/json"}});
                reply.closeAfter = 20;
                return reply;
            }
            }
        }
        return Reply::text(200, nextPage(), {{"Content-Type", "application/json"}});
    }

    Reply channelNode(const RecordedRequest& request)
    {
        std::unique_lock<std::mutex> lock(mutex);
        const std::string path = request.target.substr(0, request.target.find('?'));
        std::int64_t id = 0;
        try {
            id = std::stoll(path.substr(std::string(ChannelNodePath).size()));
        } catch (const std::exception&) {
            return Reply::text(404, "Not Found");
        }
        ++nodeRequests[id];
        if (holdAfter >= 0 && !released) {
            if (answeredSinceHold >= holdAfter) {
                ++held;
                heldReleased.wait(lock, [this] { return released; });
                --held;
            } else {
                ++answeredSinceHold;
            }
        }
        if (down) {
            Reply reply;
            reply.closeWithoutAnswer = true;
            return reply;
        }
        const auto node = nodes.find(id);
        if (node == nodes.end()) {
            return Reply::text(404, "Not Found");
        }
        const ServerNode& record = node->second;
        std::string body = nodeObject(record) + "\n";
        const bool withContent
            = std::find(withoutContent.begin(), withoutContent.end(), id) == withoutContent.end();
        if (record.parsedText && withContent) {
            body += ":" + syncListGzip(storedTokens(*record.parsedText));
        }
        return Reply::text(200, body, {{"Content-Type", "application/octet-stream"}});
    }
};

SyncListModel::SyncListModel(LoopbackServer& server, const DeviceApiModel& api, SyncAckModel& journal,
                             SyncAckModel::Device device)
    : state_(std::make_shared<State>(journal, std::move(device)))
{
    std::weak_ptr<State> weak = state_;
    server.route("GET", SyncListPath, api.requireSession([weak](const RecordedRequest& request) {
        const auto state = weak.lock();
        return state ? state->syncList(request) : Reply::text(503, "Service Unavailable");
    }));
    server.route("GET", std::string(ChannelNodePath) + "*", api.requireSession([weak](const RecordedRequest& request) {
        const auto state = weak.lock();
        return state ? state->channelNode(request) : Reply::text(503, "Service Unavailable");
    }));
}

SyncListModel::~SyncListModel()
{
    releaseHeld(false);
}

void SyncListModel::putNode(ServerNode node)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    const bool known = state_->nodes.count(node.id) > 0;
    node.syncTime = ++state_->clock;
    state_->journal.addChange(state_->device, node.id, known ? "update" : "add", node.syncTime);
    state_->nodes[node.id] = std::move(node);
}

void SyncListModel::putUnlistedNode(ServerNode node)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    node.syncTime = ++state_->clock;
    state_->nodes[node.id] = std::move(node);
}

void SyncListModel::deleteNode(std::int64_t id)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->nodes.erase(id);
    if (state_->deleteTime == 0) {
        state_->deleteTime = ++state_->clock;
    }
    state_->journal.addChange(state_->device, id, "delete", state_->deleteTime);
}

bool SyncListModel::offerNode(std::int64_t id)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    const auto node = state_->nodes.find(id);
    if (node == state_->nodes.end()) {
        return false;
    }
    node->second.syncTime = ++state_->clock;
    state_->journal.addChange(state_->device, id, "add", node->second.syncTime);
    return true;
}

void SyncListModel::withdrawNode(std::int64_t id)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->deleteTime == 0) {
        state_->deleteTime = ++state_->clock;
    }
    state_->journal.addChange(state_->device, id, "delete", state_->deleteTime);
}

void SyncListModel::addListedChange(std::int64_t id, const std::string& changeType)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->listedOnly.push_back({id, changeType, 0});
}

void SyncListModel::setPageSize(std::size_t size)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->pageSize = std::max<std::size_t>(size, 1);
}

void SyncListModel::setTotalDownloadSize(std::int64_t bytes)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->totalDownloadSize = bytes;
}

void SyncListModel::scriptPageFaults(std::vector<std::optional<PageFault>> faults)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->pageFaults.assign(faults.begin(), faults.end());
}

void SyncListModel::answerWithoutContent(std::int64_t id)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->withoutContent.push_back(id);
}

void SyncListModel::holdNodesAfter(int answered)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->holdAfter = answered;
    state_->answeredSinceHold = 0;
    state_->released = false;
}

void SyncListModel::releaseHeld(bool answer)
{
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->released = true;
        state_->holdAfter = -1;
        if (!answer) {
            state_->down = true;
        }
    }
    state_->heldReleased.notify_all();
}

void SyncListModel::setReachable(bool reachable)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->down = !reachable;
}

int SyncListModel::heldNodeRequests() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->held;
}

std::map<std::int64_t, SyncListModel::ServerNode> SyncListModel::tree() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->nodes;
}

std::vector<std::string> SyncListModel::pageRequests() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->pageRequests;
}

std::map<std::int64_t, int> SyncListModel::nodeRequests() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->nodeRequests;
}

std::string SyncListModel::nodeObject(const ServerNode& record)
{
    nlohmann::json json = {{"id", record.id},
                           {"name", record.name},
                           {"nodeType", record.file ? "FILE" : "FOLDER"},
                           {"size", std::to_string(record.size)},
                           {"syncTime", record.syncTime}};
    if (record.file) {
        json["contentType"] = record.contentType;
    }
    if (!record.latestFileHash.empty()) {
        json["latestFileHash"] = record.latestFileHash;
    }
    const auto put = [&json](const char* key, const auto& value) {
        if (value) {
            json[key] = *value;
        }
    };
    put("channelSpecificId", record.channelSpecificId);
    put("channelParent", record.channelParent);
    put("writable", record.writable);
    put("channelId", record.channelId);
    put("channelName", record.channelName);
    put("channelPath", record.channelPath);
    put("nsthread", record.nsthread);
    put("nsleft", record.nsleft);
    put("nsright", record.nsright);
    put("binaryLastModifiedTime", record.binaryLastModifiedTime);
    put("nodeOrder", record.nodeOrder);
    put("numberOfChildren", record.numberOfChildren);
    put("canEmail", record.canEmail);
    put("canOpenIn", record.canOpenIn);
    put("canPrint", record.canPrint);
    if (record.metadata) {
        json["metadata"] = nlohmann::json::parse(*record.metadata);
    }
    return json.dump();
}

std::string SyncListModel::storedTokens(const std::string& text)
{
    // A word is a run of letters and digits (any byte of a UTF-8 sequence
    // counts as a letter), as a standard analyser cuts it: punctuation such as
    // a ":" would break the stream's own field format.
    const auto inWord = [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x80 || std::isalnum(byte) != 0;
    };
    std::string tokens;
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = begin;
        while (end < text.size() && inWord(text[end])) {
            ++end;
        }
        if (end > begin) {
            std::string word = text.substr(begin, end - begin);
            std::transform(word.begin(), word.end(), word.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            tokens += (tokens.empty() ? "" : " ") + word + ":" + std::to_string(begin) + ":" + std::to_string(end)
                      + ":1";
        }
        begin = end + 1;
    }
    return tokens;
}

} // namespace VelmorTest
