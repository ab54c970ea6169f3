#pragma once
// The answers to the forms engine's requests for a position, a new linked
// form, an address, the form libraries and a user search. Each writes the
// JSON text the engine waits for; what the service cannot write gives the
// empty text.

#include "Pontrel/ModelExtensions/Forms/ToJsonString.h"

#include "Halvik/Platform/Json/JsonWrapper.h"

#include <memory>
#include <string>
#include <vector>

namespace Pontrel {

class Coordinates;
class FormLibraryDTO;
class UserAndGroupSearchResponse;

class GeolocationPosition : public Halvik::JsonWrapper, public ToJsonString {
public:
    explicit GeolocationPosition(const Coordinates& location);
    GeolocationPosition(double latitude, double longitude, double accuracy);
    explicit GeolocationPosition(Halvik::JsonObject json) : JsonWrapper(std::move(json)) {}
    std::string toJsonString() const override;
};

class CreateLinkedFormResult : public Halvik::JsonWrapper, public ToJsonString {
public:
    explicit CreateLinkedFormResult(const std::string& uuid);
    explicit CreateLinkedFormResult(Halvik::JsonObject json) : JsonWrapper(std::move(json)) {}
    std::string toJsonString() const override;
};

// Any object, written unchanged.
class GeolocationAddressResult : public Halvik::JsonWrapper, public ToJsonString {
public:
    GeolocationAddressResult() = default;
    explicit GeolocationAddressResult(Halvik::JsonObject json) : JsonWrapper(std::move(json)) {}
    std::string toJsonString() const override;
};

class AddressSearchResult : public ToJsonString {
public:
    explicit AddressSearchResult(std::vector<std::shared_ptr<GeolocationAddressResult>> searchResults)
        : searchResults(std::move(searchResults))
    {
    }
    std::string toJsonString() const override;

    const std::vector<std::shared_ptr<GeolocationAddressResult>> searchResults;
};

class FormLibrariesResponse : public ToJsonString {
public:
    explicit FormLibrariesResponse(std::vector<std::shared_ptr<FormLibraryDTO>> libraries)
        : libraries(std::move(libraries))
    {
    }
    // Each record's own text parsed again; null where it is no object.
    std::string toJsonString() const override;

    std::vector<std::shared_ptr<FormLibraryDTO>> libraries;
};

// The core's JSON text of the record, unchanged; the empty text when the
// core gives none.
std::string toJsonString(const FormLibraryDTO& library);
std::string toJsonString(const UserAndGroupSearchResponse& response);

} // namespace Pontrel
