#include "Keldar/Server/Protocol/CreateOrUpdateFileResponse.h"

#include "Keldar/JSON/JsonWrapper.h"

#include <boost/make_shared.hpp>

CreateOrUpdateFileResponse::CreateOrUpdateFileResponse() = default;

CreateOrUpdateFileResponse::CreateOrUpdateFileResponse(std::string message, bool okay, bool retryOverwrite,
                                                       bool updateAction)
    : message_(std::move(message))
    , okay_(okay)
    , retryOverwrite_(retryOverwrite)
    , updateAction_(updateAction)
{
}

CreateOrUpdateFileResponse::~CreateOrUpdateFileResponse() = default;

CreateOrUpdateFileResponsePtr CreateOrUpdateFileResponse::create(const JsonWrapper& reply)
{
    auto response = boost::make_shared<CreateOrUpdateFileResponse>();
    if (!response->read(reply))
        return {};
    return response;
}

bool CreateOrUpdateFileResponse::read(const JsonWrapper& reply)
{
    const bool hasResult = reply.read("result", result_);
    bool ok = hasResult;
    if (const auto clientId = reply.getSubObject("clientGeneratedId")) {
        clientId_ = NodeID::construct(*clientId);
        ok = hasResult && clientId_;
    }
    long long channelNodeId = 0;
    ok = ok && reply.read("message", message_) && reply.read("success", okay_)
        && reply.read("retryOverwrite", retryOverwrite_) && reply.read("updateAction", updateAction_)
        && reply.read("channelNodeId", channelNodeId);
    if (ok)
        channelNodeId_ = channelNodeId;

    if (reply.hasKey("userInputFieldsRequired")) {
        JsonArray elements;
        reply.read("userInputFieldsRequired", elements);
        for (const JsonValue& element : elements) {
            const JsonWrapper fieldJson(element); // a non-object throws
            auto field = boost::make_shared<ConflictResolverUserInputField>(
                fieldJson.read<std::string>("fieldClass"));
            if (fieldJson.hasKey("booleanValue"))
                field->setBoolValue(fieldJson.read<bool>("booleanValue"));
            if (fieldJson.hasKey("stringValue"))
                field->setTextValue(fieldJson.read<std::string>("stringValue"));
            requiredFields_.push_back(field);
        }
    }
    return ok;
}
