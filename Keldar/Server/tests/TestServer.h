#pragma once
// A server session for tests: a fixed address and name, a request factory
// that makes TestRequests and records their paths, an enqueue that adds the
// token controller's cookie (when one is set), records what it is handed
// and pushes it on a real RequestQueue, a settable online flag (online at
// first), and whatever data store, security policy, configuration, version
// and token controller the test sets (possibly none, which a real session
// never has). It records the token controller's reports, the saved
// certificate in memory and the log uploads asked for. Make it with
// boost::make_shared. Its records are locked: enqueue runs on the main
// worker queue, reports on the requests' threads.

#include "Keldar/JSON/JsonWrapper.h"
#include "Keldar/Security/AuthTokenController.h"
#include "Keldar/Server/RequestFactoryImpl.h"
#include "Keldar/Server/RequestQueue.h"
#include "Keldar/Server/SSLCertSummary.h"
#include "Keldar/Server/Server.h"
#include "Keldar/Server/tests/TestRequest.h"
#include "Keldar/ServerConfig.h"
#include "Ostrum/VersionNumber.h"

#include <boost/enable_shared_from_this.hpp>
#include <boost/make_shared.hpp>
#include <boost/weak_ptr.hpp>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace VelmorTest {

// The session's catalogue over requests of its own: every catalogue row
// makes its request through makeRequest(path), here a TestRequest without
// the location headers.
class TestRequestFactory : public RequestFactoryImpl {
public:
    explicit TestRequestFactory(const boost::shared_ptr<Server>& server) : RequestFactoryImpl(server), server_(server) {}

    using RequestFactoryImpl::makeRequest;

    RequestPtr makeRequest(const std::string& path) override
    {
        const boost::shared_ptr<Server> server = server_.lock();
        if (!server)
            return RequestPtr();
        auto request = boost::make_shared<TestRequest>(server, path);
        if (onMake)
            onMake(request);
        std::lock_guard<std::mutex> lock(mutex_);
        paths_.push_back(path);
        made_.push_back(request);
        return request;
    }

    std::vector<std::string> paths() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return paths_;
    }

    // Runs on each new request before it is handed out (set it before any
    // request is made), so a test can script requests that code makes.
    std::function<void(const boost::shared_ptr<TestRequest>&)> onMake;

    boost::shared_ptr<TestRequest> lastRequest() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return made_.empty() ? boost::shared_ptr<TestRequest>() : made_.back();
    }

private:
    boost::weak_ptr<Server> server_;
    mutable std::mutex mutex_;
    std::vector<std::string> paths_;
    std::vector<boost::shared_ptr<TestRequest>> made_;
};

class TestServer : public Server, public boost::enable_shared_from_this<TestServer> {
public:
    static constexpr const char* Address = "https://velmor.example";

    struct Enqueued {
        RequestPtr request;
        RequestPriority priority;
    };

    // One call of middlewareTokenUpdated.
    struct TokenReport {
        bool success;
        JsonWrapperPtr response;
        bool online;
        std::string reason;
        std::string message;
    };

    boost::shared_ptr<DataStore> getDataStore() override { return dataStore; }
    bool isDataStoreAvailable() override { return static_cast<bool>(dataStore); }
    SecurityPolicyConstPtr getSecurityPolicy() const override { return securityPolicy; }

    ServerAddressPtr getAddress() const override { return address_; }

    RequestFactoryPtr getRequestFactory() override { return testFactory(); }

    boost::shared_ptr<TestRequestFactory> testFactory()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!factory_)
            factory_ = boost::make_shared<TestRequestFactory>(shared_from_this());
        return factory_;
    }

    // Recorded once the queue has it, so a test that saw the record may
    // answer the request.
    void enqueue(const RequestPtr& request, RequestPriority priority) override
    {
        if (const auto controller = getMiddlewareTokenController())
            controller->getToken()->applyTo(*request);
        const boost::weak_ptr<TestServer> weakSelf = shared_from_this();
        request->getSignals().closed.connect_extended(
            [weakSelf](const boost::signals2::connection& connection, const RequestPtr& closed) {
                if (const auto self = weakSelf.lock())
                    self->determineOnlineStatus(connection, closed);
            });
        requestQueue()->push(request, priority);
        std::lock_guard<std::mutex> lock(mutex_);
        enqueued_.push_back({request, priority});
    }

    void cancel(const RequestPtr& request) override { requestQueue()->cancel(request); }

    // Only counts; the session derives its online state here.
    void determineOnlineStatus(const boost::signals2::connection& connection, const RequestPtr&) override
    {
        connection.disconnect();
        ++closedRequests;
    }

    bool isOnline() override { return online.load(); }
    bool isShutdown() const override { return shutDown.load(); }
    std::string getName() const override { return name; }

    boost::shared_ptr<RequestQueue> requestQueue()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!queue_)
            queue_ = boost::make_shared<RequestQueue>(shared_from_this());
        return queue_;
    }

    std::vector<Enqueued> enqueued() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return enqueued_;
    }

    int getLibraryWarningSimulationStatus() const override { return libraryWarningSimulationStatus; }

    ServerConfigPtr getConfig() const override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return config_;
    }
    void setConfig(const ServerConfigPtr& config)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        config_ = config;
    }
    VersionNumberPtr getServerVersionNumber() const override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return version_;
    }
    void setServerVersionNumber(const VersionNumberPtr& version)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        version_ = version;
    }
    boost::shared_ptr<AuthTokenController> getMiddlewareTokenController() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return tokenController_;
    }
    void setMiddlewareTokenController(const boost::shared_ptr<AuthTokenController>& controller)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        tokenController_ = controller;
    }

    void middlewareTokenUpdated(bool success, const JsonWrapperPtr& response, bool online, const std::string& reason,
                                const std::string& message) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        tokenReports_.push_back({success, response, online, reason, message});
    }
    std::vector<TokenReport> tokenReports() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return tokenReports_;
    }

    // In memory: the configuration is neither read nor saved.
    SSLCertSummaryPtr getSavedCert() const override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return savedCert_ ? boost::make_shared<SSLCertSummary>(savedCert_->clone())
                          : SSLCertSummaryPtr();
    }
    void saveCert(const SSLCertSummaryPtr& cert) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        savedCert_ = cert ? boost::make_shared<SSLCertSummary>(cert->clone())
                          : SSLCertSummaryPtr();
        ++saveCertCalls;
    }
    void clearSavedCert() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        savedCert_.reset();
        ++clearSavedCertCalls;
    }

    void sendLogs() override { ++sendLogsCalls; }
    bool isScheduledSyncEnabled() const override { return scheduledSyncEnabled.load(); }

    std::atomic<int> saveCertCalls{0};
    std::atomic<int> clearSavedCertCalls{0};
    std::atomic<int> sendLogsCalls{0};
    std::atomic<bool> scheduledSyncEnabled{true};

    boost::shared_ptr<DataStore> dataStore;
    SecurityPolicyConstPtr securityPolicy;
    int libraryWarningSimulationStatus = 0;
    std::atomic<bool> online{true};
    std::atomic<bool> shutDown{false};
    std::atomic<int> closedRequests{0};
    std::string name = "Test server";

private:
    const ServerAddressPtr address_ = ServerAddress::make(Address);
    mutable std::mutex mutex_;
    boost::shared_ptr<TestRequestFactory> factory_;
    boost::shared_ptr<RequestQueue> queue_;
    std::vector<Enqueued> enqueued_;
    ServerConfigPtr config_;
    VersionNumberPtr version_;
    boost::shared_ptr<AuthTokenController> tokenController_;
    std::vector<TokenReport> tokenReports_;
    SSLCertSummaryPtr savedCert_;

public:
    // --- The session as the application drives it: each call is counted;
    // shutdown marks the session shut down, shutdownDatastore drops the
    // data store (running onShutdownDatastore first, when set).
    void shutdown() override
    {
        ++shutdownCalls;
        shutDown = true;
    }
    void checkDeviceStatus() override { ++deviceStatusChecks; }
    void probeIsOnline() override { ++onlineProbes; }
    void shutdownDatastore() override
    {
        if (onShutdownDatastore)
            onShutdownDatastore();
        ++datastoreShutdowns;
        dataStore.reset();
    }
    std::string getServerVersionString() const override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return versionString_;
    }
    void setServerVersionString(const std::string& version)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        versionString_ = version;
    }
    std::atomic<int> shutdownCalls{0};
    std::atomic<int> deviceStatusChecks{0};
    std::atomic<int> onlineProbes{0};
    std::atomic<int> datastoreShutdowns{0};
    std::function<void()> onShutdownDatastore;

private:
    std::string versionString_;
};

} // namespace VelmorTest
