#pragma once
// JsonProcessor: the stream processor that turns a response body into JSON
// objects. It gathers the body in memory and, when the stream ends, reads
// one top-level value after another: each object, and each object found
// (recursively) in an array, is handed to objectArrived and then to
// objectPtrArrived as a new JsonWrapper. Problems only reach the log; a body
// that does not parse leaves its bytes for the destruction line, which gives
// their number and never the bytes.
//
// The body is held whole, so it is capped (setMaxBodyBytes, 256 MiB by
// default): a chunk that would pass the cap clears the buffer and throws
// BodyTooLarge, which ends the exchange as a failure.
//
// Threads: the request calls dataArrived and streamEnded one at a time, in
// order; receivers run on the thread that calls streamEnded. Connecting is
// safe at any time, but receivers belong connected before the request is
// enqueued.

#include "Keldar/JSON/JsonWrapper.h"
#include "Keldar/Server/Request.h"
#include "Keldar/Server/StreamProcessor.h"
#include "Ostrum/ExceptionBase.h"

#include <boost/shared_ptr.hpp>
#include <boost/signals2/signal.hpp>

#include <cstddef>
#include <functional>
#include <string>

class JsonProcessor : public StreamProcessor {
public:
    struct BodyTooLarge : Zyr::ExceptionBase {
        BodyTooLarge() : Zyr::ExceptionBase("JSON response body exceeds the size limit") {}
    };

    static constexpr std::size_t DefaultMaxBodyBytes = 256u * 1024u * 1024u;

    JsonProcessor();
    ~JsonProcessor() override;

    // A new processor added to the request (null fails the null check); the
    // second form connects the function to objectPtrArrived.
    static boost::shared_ptr<JsonProcessor> make(const RequestPtr& request);
    static boost::shared_ptr<JsonProcessor> make(const RequestPtr& request,
                                                 std::function<void(const JsonWrapperPtr&)> onObject);

    // The process-wide cap on one body; read when a processor is made.
    static void setMaxBodyBytes(std::size_t bytes);
    static std::size_t maxBodyBytes();

    void dataArrived(const std::string& data) override;
    void streamEnded() override;

    boost::signals2::signal<void(const JsonWrapper&)> objectArrived;
    boost::signals2::signal<void(const JsonWrapperPtr&)> objectPtrArrived;

private:
    bool readOneValue();
    void readObject(JsonObject&& object);
    void readArray(JsonArray& array);

    std::string buffer_;
    std::size_t maxBodyBytes_;
    bool tooLarge_ = false;
};

using JsonProcessorPtr = boost::shared_ptr<JsonProcessor>;
