#pragma once
// Map locations between the forms engine and the host: located items, each
// one geometry (point, circle, rectangle, polygon, polyline) with optional
// metadata and style objects passed through unchanged. The JSON form of an
// item is {"type": name, name: geometry, "metadata": object or null,
// "style": object or null}; a list is {"locations": [item, ...]}.
//
// Malformed engine data never fails: a position value without a number
// reads 0 for that coordinate, a circle without a "radius" number has
// radius 0, and a "coordinates" value that is no array gives no points.

#include "Pontrel/ModelExtensions/Forms/ToJsonString.h"

#include "Halvik/Platform/Json/JsonTypes.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Pontrel {

struct LatLng {
    LatLng() = default;
    LatLng(double latitude, double longitude) : latitude(latitude), longitude(longitude) {}

    double latitude = 0;
    double longitude = 0;
};

class LocationGeometry {
public:
    virtual ~LocationGeometry() = default;
    virtual std::string type() const { return "geometry"; }
    virtual Halvik::JsonObject serialise() const { return {}; }

    // (0, 0) for none or a value that is no object.
    static LatLng parseLatLng(const Halvik::JsonValue* value);
    // By exact type name; a plain geometry for any other name.
    static std::shared_ptr<LocationGeometry> deserialise(const std::string& type, const Halvik::JsonObject& json);
};

class Coordinate : public LocationGeometry, public ToJsonString {
public:
    explicit Coordinate(LatLng coordinate) : coordinate(coordinate) {}
    explicit Coordinate(const Halvik::JsonObject& json);
    std::string type() const override { return "coordinate"; }
    Halvik::JsonObject serialise() const override;
    std::string toJsonString() const override;

    LatLng coordinate;
};

class Circle : public LocationGeometry {
public:
    explicit Circle(const Halvik::JsonObject& json);
    std::string type() const override { return "circle"; }
    Halvik::JsonObject serialise() const override;

    LatLng centre;
    double radius = 0;
};

class Rectangle : public LocationGeometry {
public:
    explicit Rectangle(const Halvik::JsonObject& json);
    std::string type() const override { return "rectangle"; }
    Halvik::JsonObject serialise() const override;

    LatLng first;
    LatLng second;
};

class Polygon : public LocationGeometry {
public:
    explicit Polygon(const Halvik::JsonObject& json);
    std::string type() const override { return "polygon"; }
    Halvik::JsonObject serialise() const override;

    std::vector<LatLng> coordinates;
};

class Polyline : public LocationGeometry {
public:
    explicit Polyline(const Halvik::JsonObject& json);
    std::string type() const override { return "polyline"; }
    Halvik::JsonObject serialise() const override;

    std::vector<LatLng> coordinates;
};

class LocationData {
public:
    explicit LocationData(std::shared_ptr<LocationGeometry> geometry) : geometry(std::move(geometry)) {}
    virtual ~LocationData() = default;

    // "48.8584°N, 2.2945°E": absolute values with four decimals and a point
    // whatever the process locale; N and E only for values above zero.
    static std::string coordinateToString(const LatLng& position);

    std::shared_ptr<LocationGeometry> geometry;
    std::optional<Halvik::JsonObject> metadata;
    std::optional<Halvik::JsonObject> style;
};

class LocationDataList : public ToJsonString {
public:
    LocationDataList() = default;
    explicit LocationDataList(const std::string& json) { deserialise(json); }

    void add(std::shared_ptr<LocationData> location) { locations.push_back(std::move(location)); }
    // None when the JSON service cannot write the list.
    std::optional<std::string> serialise() const;
    std::string toJsonString() const override { return serialise().value_or(std::string()); }
    // Appends the items of a bare array, or of the "locations" array of an
    // object; anything else adds nothing.
    void deserialise(const std::string& json);
    // Appends; skips non-objects, items without a text "type" and items
    // without an object under the key the type names.
    void deserialise(const Halvik::JsonArray& array);

    std::vector<std::shared_ptr<LocationData>> locations;
};

} // namespace Pontrel
