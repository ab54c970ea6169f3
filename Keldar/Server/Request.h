#pragma once
// Request: one HTTP exchange with the server. Abstract: the platform layer
// supplies doStart. Always owned through a RequestPtr.
//
// This holds the part of the request that response consumers rely on: the
// ordered list of stream processors, which the request keeps until it is
// destroyed and feeds the body (see StreamProcessor).

#include "Keldar/Server/StreamProcessor.h"

#include <boost/enable_shared_from_this.hpp>
#include <boost/noncopyable.hpp>
#include <boost/shared_ptr.hpp>

#include <vector>

class Request : private boost::noncopyable, public boost::enable_shared_from_this<Request> {
public:
    virtual ~Request() = default;

    // Starts the exchange; implemented by the platform request.
    virtual void doStart() = 0;

    // Appends a consumer of the body; call while the request is being set up.
    void addProcessor(const StreamProcessorPtr& processor) { processors.push_back(processor); }

protected:
    std::vector<StreamProcessorPtr> processors;
};

using RequestPtr = boost::shared_ptr<Request>;
