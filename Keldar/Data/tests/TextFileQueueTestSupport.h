#pragma once
// A text-file queue for tests that posts its batches to one path and
// records the hooks it hears, with helpers that write open files as a
// producer does and read batches back.

#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Data/TextFileQueueManager.h"
#include "Keldar/Server/Server.h"

#include <boost/filesystem/operations.hpp>
#include <nlohmann/json.hpp>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace VelmorTest {

class RecordingQueue : public TextFileQueueManager {
public:
    static constexpr const char* Path = "/device/test/queue";

    RecordingQueue(const boost::shared_ptr<DataStore>& store, const boost::filesystem::path& folder)
        : TextFileQueueManager(store, folder, "entries")
    {
    }

    RequestPtr makeRequest() override
    {
        const auto server = getServer();
        return server ? server->getRequestFactory()->makeRequest(Path) : RequestPtr();
    }
    void queueEmptied() override { record("queueEmptied"); }
    void transientFailure() override { record("transientFailure"); }
    void permanentFailure(const boost::filesystem::path& batch) override
    {
        // The path first: a test that sees the hook reads it at once.
        {
            std::lock_guard<std::mutex> lock(mutex_);
            permanentPaths_.push_back(batch.string());
        }
        record("permanentFailure " + batch.filename().string());
        if (deleteOnPermanentFailure) {
            boost::filesystem::remove(batch);
        }
    }

    std::vector<std::string> hooks() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return hooks_;
    }
    std::vector<std::string> permanentFailurePaths() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return permanentPaths_;
    }

    std::atomic<bool> deleteOnPermanentFailure{false};

private:
    void record(const std::string& hook)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        hooks_.push_back(hook);
    }

    mutable std::mutex mutex_;
    std::vector<std::string> hooks_;
    std::vector<std::string> permanentPaths_;
};

// One entry as a producer writes it: a pretty-printed object and a line feed.
inline std::string queueEntryText(int n)
{
    return nlohmann::json{{"n", n}, {"text", "entry " + std::to_string(n)}}.dump(2) + "\n";
}

// The numbers of the entries a batch holds, in order.
inline std::vector<int> queueEntriesOf(const nlohmann::json& batch)
{
    std::vector<int> numbers;
    for (const auto& entry : batch.at("entries")) {
        numbers.push_back(entry.at("n").get<int>());
    }
    return numbers;
}

// An open file as a producer writes it (the policy's node-state key); `tail`
// is appended raw, for a cut-off entry.
inline void writeQueueOpenFile(const boost::filesystem::path& path, const std::vector<int>& entries,
                               const std::string& tail = "")
{
    const OutputStreamPtr stream
        = LocalStorage().openWrite(path, Zyr::Crypto::KeyType::NodeState, path, LocalStorage::Truncate);
    for (int n : entries) {
        stream->get() << queueEntryText(n);
    }
    stream->get() << tail;
    stream->get().flush();
}

inline nlohmann::json readQueueBatch(const boost::filesystem::path& path)
{
    return nlohmann::json::parse(LocalStorage().openRead(path, Zyr::Crypto::KeyType::Default)->readToString());
}

// Two threads released together, each calling sendQueue 200 times.
inline void sendQueueFromTwoThreads(TextFileQueueManager& queue)
{
    std::atomic<bool> go{false};
    std::vector<std::thread> callers;
    for (int t = 0; t < 2; ++t) {
        callers.emplace_back([&] {
            while (!go.load()) {
                std::this_thread::yield();
            }
            for (int i = 0; i < 200; ++i) {
                queue.sendQueue();
            }
        });
    }
    go = true;
    for (auto& caller : callers) {
        caller.join();
    }
}

// A producer on a thread of its own that writes `batches` open files of
// `perBatch` entries (numbered from 0 on), hands each over and asks the
// queue to send, while earlier sends complete on their own threads.
inline void produceQueueBatches(TextFileQueueManager& queue, int batches, int perBatch)
{
    std::thread producer([&] {
        for (int b = 0; b < batches; ++b) {
            std::vector<int> entries;
            for (int i = 0; i < perBatch; ++i) {
                entries.push_back(b * perBatch + i);
            }
            const boost::filesystem::path open = queue.getOpenPath() / ("batch-" + std::to_string(b));
            writeQueueOpenFile(open, entries);
            queue.processAndEnqueue(open, JsonWrapperPtr());
            queue.sendQueue();
        }
    });
    producer.join();
    queue.sendQueue();
}

} // namespace VelmorTest
