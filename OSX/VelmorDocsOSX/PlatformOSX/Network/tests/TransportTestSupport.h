#pragma once
// Shared by the transport's tests: a data folder of the test's own (the
// key file, stores and queues an earlier test of the process left stay
// out of this one's way), a loopback server whose root the transport trusts
// for the test, a server session for it (whose saved
// certificate the trust decision reads and writes), requests made through
// the production factory for that session, and a record of what reached the
// core and on which thread.

#include "Keldar/Server/Request.h"
#include "Keldar/Server/StreamProcessor.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/RequestIOS2Delegate.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/LoopbackTrustServer.h"
#include "TestSupport/Loopback/LoopbackServer.h"
#include "TestSupport/TestSupport.h"

#include <boost/make_shared.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace VelmorTest {

// Every chunk, the thread it came on, and whether the stream ended.
class RecordingProcessor : public StreamProcessor {
public:
    void dataArrived(const std::string& data) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        body_ += data;
        chunks_.push_back(data.size());
        threads_.push_back(std::this_thread::get_id());
    }
    void streamEnded() override { ended_ = true; }

    std::string body() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return body_;
    }
    std::vector<std::thread::id> threads() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return threads_;
    }
    bool ended() const { return ended_; }

private:
    mutable std::mutex mutex_;
    std::string body_;
    std::vector<std::size_t> chunks_;
    std::vector<std::thread::id> threads_;
    std::atomic<bool> ended_{false};
};

// One request's end as the core's signals show it.
struct CloseRecord {
    std::atomic<int> successes{0};
    std::atomic<int> failures{0};
    std::atomic<int> closes{0};
    std::mutex mutex;
    std::string closeQueue; // name of the queue that ran the close
    std::thread::id closeThread;

    void watch(const RequestPtr& request);
    bool closed() const { return closes.load() > 0; }
};

// Holds a route's answer (and with it the loopback server's I/O thread)
// until the test lets it go; let go at the latest when destroyed.
class AnswerGate {
public:
    ~AnswerGate() { open(); }
    // On the server's thread: waits until opened.
    void wait()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        ++waiting_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
    }
    // Whether a request reached the gate within 20 seconds.
    bool waitForArrival()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [this] { return waiting_ > 0; });
    }
    void open()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int waiting_ = 0;
    bool open_ = false;
};

class TransportTest {
public:
    TransportTest();
    ~TransportTest();

    RequestPtr makeRequest(const std::string& path, int timeoutSeconds = 30);
    // Waits (turning the main loop) until the record shows a close.
    bool waitForClose(const CloseRecord& record, std::chrono::milliseconds limit = std::chrono::seconds(20));
    bool waitForAllClosed(const std::vector<std::unique_ptr<CloseRecord>>& records,
                          std::chrono::milliseconds limit = std::chrono::seconds(20));
    // Starts the request and waits for its end: its status and reply body.
    std::pair<int, std::string> exchange(const RequestPtr& request);
    // What the server received with this method and target, in order.
    std::vector<RecordedRequest> requestsTo(const std::string& method, const std::string& target) const;

    ScopedDataHome dataHome;
    TempDir scratch;
    LoopbackServer server{scratch.path()};
    boost::shared_ptr<LoopbackTrustServer> session = boost::make_shared<LoopbackTrustServer>(server.url());
};

} // namespace VelmorTest
