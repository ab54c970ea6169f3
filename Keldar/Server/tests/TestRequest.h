#pragma once
// A request whose transport is the test. Without a script, doStart only
// counts and respond() makes the transport's calls for one response on the
// caller's thread. With a script (play), doStart opens the body as the
// platform request does (PostDataNotFound passes out of it), returns at
// once (or throws as scripted) and plays, on a thread of its own, the code
// and headers, the chunks, a failure text after some chunks, or nothing at
// all; then it posts exactly one close the way the platform request does:
// handleCloseSuccess to the worker pool when the close actions are
// asynchronous, else to the main worker queue; a failure as the error text
// (kept when the response already gave one) and handleCloseFailure on the
// main worker queue.

#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Server/Request.h"
#include "Ostrum/Task/Joinable.h"
#include "Ostrum/Task/WorkQueue.h"

#include <boost/optional.hpp>

#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace VelmorTest {

// How often the core asked the platform to close its connections
// (Request::resetConnections), in the core's test program.
std::atomic<int>& connectionResets();

class TestRequest : public Request {
public:
    struct Script {
        int code = HTTP_STATUS_OK;
        HeaderMap headers;
        std::vector<std::string> chunks;
        // Fail the exchange with this text after failAfterChunks chunks.
        boost::optional<std::string> failure;
        std::size_t failAfterChunks = 0;
        // Play nothing: the exchange never ends on its own.
        bool silent = false;
        // Thrown by doStart instead of starting.
        std::exception_ptr startError;
        // Run on the transport thread before chunk i is delivered.
        std::function<void(std::size_t)> beforeChunk;
    };

    explicit TestRequest(const boost::shared_ptr<Server>& server = {}, const std::string& path = {})
        : Request(server, path)
    {
    }

    void play(Script script)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        script_ = std::move(script);
    }

    void doStart() override
    {
        ++starts;
        boost::optional<Script> script;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            script = script_;
        }
        if (!script)
            return;
        if (script->startError)
            std::rethrow_exception(script->startError);
        if (isPost() && !hasPostDataInMemory()) {
            const std::string body = getPostDataStream()->readToString();
            std::lock_guard<std::mutex> lock(mutex_);
            sentBody_ = body;
        } else if (isPost()) {
            std::lock_guard<std::mutex> lock(mutex_);
            sentBody_ = getPostDataInMemory();
        }
        if (script->silent)
            return;
        const RequestPtr self = getHandle();
        auto joinable = WorkQueue::sharedInstance().performOnNewThreadJoinable([self, script = *script] {
            static_cast<TestRequest&>(*self).playOnTransportThread(script);
        });
        std::lock_guard<std::mutex> lock(mutex_);
        transport_ = joinable;
    }

    // Waits until the scripted transport thread has posted its close.
    void waitPlayed()
    {
        boost::shared_ptr<Joinable> transport;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            transport = transport_;
        }
        if (transport)
            transport->join();
    }

    // The body as the scripted transport read it at the start.
    std::string sentBody() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return sentBody_;
    }

    const std::vector<StreamProcessorPtr>& attached() const { return processors; }

    // Headers with the code; a good response then gets every chunk and its
    // close, any other code the failure close.
    void respond(int httpResponseCode, const std::vector<std::string>& chunks = {}, const HeaderMap& headers = {})
    {
        if (!handleResponseHeaders(httpResponseCode, headers)) {
            handleCloseFailure();
            return;
        }
        for (const auto& chunk : chunks)
            handleIncomingData(chunk);
        handleCloseSuccess();
    }

    // The body: the bytes held in memory, or the plaintext of the staged
    // body file.
    std::string bodyText() const
    {
        if (hasPostDataInMemory())
            return getPostDataInMemory();
        return LocalStorage().openRead(getScrambledPostDataFile(), getPostDataKeyType())->readToString();
    }

    // A 200 response with the chunks as its body.
    void deliver(const std::vector<std::string>& chunks) { respond(200, chunks); }

    std::atomic<int> starts{0};

private:
    void playOnTransportThread(const Script& script)
    {
        const RequestPtr self = getHandle();
        boost::optional<std::string> failure;
        try {
            handleResponseHeaders(script.code, script.headers);
            for (std::size_t i = 0; i < script.chunks.size(); ++i) {
                if (script.failure && i == script.failAfterChunks)
                    break;
                if (script.beforeChunk)
                    script.beforeChunk(i);
                handleIncomingData(script.chunks[i]);
            }
            if (script.failure)
                failure = *script.failure;
        } catch (const std::exception& error) {
            failure = std::string(error.what());
        }
        if (!failure && getStatus() == goodResponse) {
            WorkQueue::sharedInstance().perform([self] { self->handleCloseSuccess(); },
                                                isHandleCloseActionsAsync() ? DispatchType::WorkerThread
                                                                            : DispatchType::MainWorkerThread);
            return;
        }
        if (failure)
            setErrorMessage(*failure);
        else if (getErrorMessage().empty()) // a "Warning" of the response stays
            setErrorMessage("Error connecting to server (response code " + std::to_string(script.code) + ")");
        WorkQueue::sharedInstance().performOnMainWorkerThread([self] { self->handleCloseFailure(); });
    }

    mutable std::mutex mutex_;
    boost::optional<Script> script_;
    boost::shared_ptr<Joinable> transport_;
    std::string sentBody_;
};

} // namespace VelmorTest
