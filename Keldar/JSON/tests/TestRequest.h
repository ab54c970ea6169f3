#pragma once
// A request double for response consumers: it feeds a scripted body to its
// processors the way the request layer does (each non-empty chunk in order,
// then the end of a good response).

#include "Keldar/Server/Request.h"

#include <string>
#include <vector>

namespace VelmorTest {

class TestRequest : public Request {
public:
    void doStart() override {}

    const std::vector<StreamProcessorPtr>& attached() const { return processors; }

    void deliver(const std::vector<std::string>& chunks, bool good = true)
    {
        for (const auto& chunk : chunks)
            if (!chunk.empty())
                for (const auto& processor : processors)
                    processor->dataArrived(chunk);
        if (good)
            for (const auto& processor : processors)
                processor->streamEnded();
    }
};

} // namespace VelmorTest
