#pragma once
// StreamProcessor: a consumer of a response body. The request calls
// dataArrived with every non-empty chunk in arrival order, one call at a
// time, and streamEnded once when a good response other than 304 closes.
// An exception thrown by dataArrived ends the exchange as a failure.

#include <boost/noncopyable.hpp>
#include <boost/shared_ptr.hpp>

#include <string>

class StreamProcessor : private boost::noncopyable {
public:
    virtual ~StreamProcessor() = default;
    virtual void dataArrived(const std::string& data) = 0;
    virtual void streamEnded() {}
};

using StreamProcessorPtr = boost::shared_ptr<StreamProcessor>;
