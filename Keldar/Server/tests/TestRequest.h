#pragma once
// A request whose transport is the test: doStart only counts, and respond()
// makes the transport's calls for one scripted response, so processors,
// signals and close actions run as they do for a real exchange.

#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Server/Request.h"

#include <string>
#include <vector>

namespace VelmorTest {

class TestRequest : public Request {
public:
    explicit TestRequest(const boost::shared_ptr<Server>& server = {}, const std::string& path = {})
        : Request(server, path)
    {
    }

    void doStart() override { ++starts; }

    const std::vector<StreamProcessorPtr>& attached() const { return processors; }

    // Headers with the code; a good response then gets every chunk and its
    // close, any other code the failure close.
    void respond(int httpResponseCode, const std::vector<std::string>& chunks = {})
    {
        if (!handleResponseHeaders(httpResponseCode)) {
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
        return LocalStorage().openRead(getScrambledPostDataFile(), Zyr::Crypto::KeyType::Default)->readToString();
    }

    // A 200 response with the chunks as its body.
    void deliver(const std::vector<std::string>& chunks) { respond(200, chunks); }

    int starts = 0;
};

} // namespace VelmorTest
