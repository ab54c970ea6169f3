#pragma once
// CreateOrUpdateFileResponse: the server's reply to a pre-upload or upload
// request, or a reply made on the device for a failure found there. A
// plain record; no lock.

#include "Keldar/Data/ConflictResolverUserInputField.h"
#include "Keldar/Data/NodeID.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>

class JsonWrapper;

class CreateOrUpdateFileResponse {
public:
    // Empty, false and 0, until read.
    CreateOrUpdateFileResponse();
    // A reply no server sent: no result text, no fields, channel node id 0.
    CreateOrUpdateFileResponse(std::string message, bool okay, bool retryOverwrite, bool updateAction);
    virtual ~CreateOrUpdateFileResponse();

    // A new response read from the reply; null when read fails.
    static boost::shared_ptr<CreateOrUpdateFileResponse> create(const JsonWrapper& reply);
    // False when a required member is missing or of another type. The
    // requested fields are read whatever the outcome; an element of them
    // that is not an object throws the JSON reader's type error.
    bool read(const JsonWrapper& reply);

    bool isOkay() const { return okay_; }
    bool canRetryOverwrite() const { return retryOverwrite_; }
    const std::string& getMessage() const { return message_; }
    std::int64_t getChannelNodeId() const { return channelNodeId_; }
    bool isUpdateAction() const { return updateAction_; }
    bool isRequestForInfo() const { return !requiredFields_.empty(); }
    ConflictResolverUserInputFieldList getRequiredFields() const { return requiredFields_; }

private:
    std::string result_;
    NodeIDPtr clientId_;
    std::string message_;
    bool okay_ = false;
    bool retryOverwrite_ = false;
    bool updateAction_ = false;
    std::int64_t channelNodeId_ = 0;
    ConflictResolverUserInputFieldList requiredFields_;
};

using CreateOrUpdateFileResponsePtr = boost::shared_ptr<CreateOrUpdateFileResponse>;
