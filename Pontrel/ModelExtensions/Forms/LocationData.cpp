/*
 * Converts map locations between JSON text and geometry objects, in both directions. Reading
 * parses the text, filters the items, then picks a geometry class by type name, whose constructor
 * pulls its numbers out through shared tolerant helpers. Writing runs the other way: each geometry
 * builds its own object and the list wraps it with its type, metadata and style. The type name
 * links the two directions, because it is both a value in the item and the key that holds the
 * geometry.
 */
#include "Pontrel/ModelExtensions/Forms/LocationData.h"

#include "Pontrel/application/ApplicationServices.h"

#include "Halvik/Platform/Json/JsonService.h"
#include "Halvik/Platform/PlatformServices.h"

#include <fmt/format.h>

#include <cmath>

namespace Pontrel {

namespace {

// The pointer refers into the given object, so it is valid only while that object lives and keeps
// the member. Null means the key is absent; a JSON null value still gives a pointer.
const Halvik::JsonValue* locationMember(const Halvik::JsonObject& json, const std::string& key)
{
    const auto found = json.find(key);
    return found == json.end() ? nullptr : &found->second;
}

// Accepts integers and fractions alike. Text such as "5" is not converted and gives the fallback.
double locationNumberOr(const Halvik::JsonValue* value, double fallback)
{
    return value && value->is_number() ? value->get<double>() : fallback;
}

Halvik::JsonObject latLngJson(const LatLng& position)
{
    return {{"latitude", position.latitude}, {"longitude", position.longitude}};
}

std::vector<LatLng> parsePoints(const Halvik::JsonObject& json)
{
    std::vector<LatLng> points;
    const auto* coordinates = locationMember(json, "coordinates");
    if (coordinates && coordinates->is_array()) {
        for (const auto& element : *coordinates) {
            // A malformed element becomes (0, 0) instead of being dropped, so the number and order
            // of points match the array.
            points.push_back(LocationGeometry::parseLatLng(&element));
        }
    }
    return points;
}

Halvik::JsonObject pointsJson(const std::vector<LatLng>& points)
{
    Halvik::JsonArray array;
    for (const auto& point : points) {
        array.emplace_back(latLngJson(point));
    }
    return {{"coordinates", std::move(array)}};
}

std::optional<Halvik::JsonObject> objectOrNone(const Halvik::JsonValue& value)
{
    if (value.is_object()) {
        return value.get<Halvik::JsonObject>();
    }
    return std::nullopt;
}

// Counterpart of objectOrNone: no object is written as null, and null is read back as no object.
Halvik::JsonValue objectOrNull(const std::optional<Halvik::JsonObject>& object)
{
    return object ? Halvik::JsonValue(*object) : Halvik::JsonValue(nullptr);
}

// Looked up on each call and null while the platform services are not set, so callers must check
// the result.
Halvik::JsonServicePtr locationJsonService()
{
    const auto& services = ApplicationServices::instance()->platformServices;
    return services ? services->jsonService() : nullptr;
}

} // namespace

LatLng LocationGeometry::parseLatLng(const Halvik::JsonValue* value)
{
    // This check lets callers pass a lookup result straight in, and it must come before get_ref,
    // which throws on a type mismatch.
    if (!value || !value->is_object()) {
        return {};
    }
    const auto& object = value->get_ref<const Halvik::JsonObject&>();
    return {locationNumberOr(locationMember(object, "latitude"), 0), locationNumberOr(locationMember(object, "longitude"), 0)};
}

// The match is case-sensitive: "Circle" gives the plain geometry, which keeps nothing of the JSON
// and writes itself as an empty object.
std::shared_ptr<LocationGeometry> LocationGeometry::deserialise(const std::string& type, const Halvik::JsonObject& json)
{
    if (type == "coordinate") {
        return std::make_shared<Coordinate>(json);
    }
    if (type == "rectangle") {
        return std::make_shared<Rectangle>(json);
    }
    if (type == "circle") {
        return std::make_shared<Circle>(json);
    }
    if (type == "polygon") {
        return std::make_shared<Polygon>(json);
    }
    if (type == "polyline") {
        return std::make_shared<Polyline>(json);
    }
    return std::make_shared<LocationGeometry>();
}

Coordinate::Coordinate(const Halvik::JsonObject& json)
{
    // The position's members sit directly in this object, not under a key of their own, so the
    // whole object is wrapped as a value for parseLatLng.
    const Halvik::JsonValue whole(json);
    coordinate = parseLatLng(&whole);
}

Halvik::JsonObject Coordinate::serialise() const
{
    return latLngJson(coordinate);
}

std::string Coordinate::toJsonString() const
{
    return jsonTextOrEmpty(serialise());
}

Circle::Circle(const Halvik::JsonObject& json)
    : centre(parseLatLng(locationMember(json, "centre"))), radius(locationNumberOr(locationMember(json, "radius"), 0))
{
}

Halvik::JsonObject Circle::serialise() const
{
    return {{"centre", latLngJson(centre)}, {"radius", radius}};
}

Rectangle::Rectangle(const Halvik::JsonObject& json)
    : first(parseLatLng(locationMember(json, "first"))), second(parseLatLng(locationMember(json, "second")))
{
}

Halvik::JsonObject Rectangle::serialise() const
{
    return {{"first", latLngJson(first)}, {"second", latLngJson(second)}};
}

Polygon::Polygon(const Halvik::JsonObject& json) : coordinates(parsePoints(json)) {}

Halvik::JsonObject Polygon::serialise() const
{
    return pointsJson(coordinates);
}

// Polyline and Polygon share one JSON shape; only the type name tells them apart.
Polyline::Polyline(const Halvik::JsonObject& json) : coordinates(parsePoints(json)) {}

Halvik::JsonObject Polyline::serialise() const
{
    return pointsJson(coordinates);
}

// The letter carries the sign, hence the absolute values: (-33.8568, 151.2153) gives "33.8568°S,
// 151.2153°E". Zero takes S and W.
std::string LocationData::coordinateToString(const LatLng& position)
{
    // fmt, not printf: the user interface sets the process locale, and the
    // engine's texts keep the point.
    return fmt::format("{:.4f}{}, {:.4f}{}", std::fabs(position.latitude), position.latitude > 0 ? "°N" : "°S",
                       std::fabs(position.longitude), position.longitude > 0 ? "°E" : "°W");
}

std::optional<std::string> LocationDataList::serialise() const
{
    Halvik::JsonArray items;
    for (const auto& location : locations) {
        // Skipped entries make the written list shorter than locations, so indexes in the two may
        // differ.
        if (!location || !location->geometry) {
            continue;
        }
        const std::string type = location->geometry->type();
        // A circle at (1.5, 2.5) with radius 0.5 and no extras becomes {"type": "circle",
        // "circle": {"centre": {"latitude": 1.5, "longitude": 2.5}, "radius": 0.5}, "metadata":
        // null, "style": null}.
        items.emplace_back(Halvik::JsonObject{{"type", type},
                                              {type, location->geometry->serialise()},
                                              {"metadata", objectOrNull(location->metadata)},
                                              {"style", objectOrNull(location->style)}});
    }
    return stringifyForForms(Halvik::JsonObject{{"locations", std::move(items)}});
}

void LocationDataList::deserialise(const std::string& json)
{
    const auto service = locationJsonService();
    if (!service) {
        return;
    }
    // The bare array is tried first; text that is no array is parsed a second time as an object.
    if (auto array = service->parseArray(json)) {
        deserialise(*array);
        return;
    }
    if (auto object = service->parse(json)) {
        const auto* list = locationMember(*object, "locations");
        if (list && list->is_array()) {
            deserialise(list->get_ref<const Halvik::JsonArray&>());
        }
    }
}

void LocationDataList::deserialise(const Halvik::JsonArray& array)
{
    // One bad item is passed over without stopping the ones after it.
    for (const auto& element : array) {
        if (!element.is_object()) {
            continue;
        }
        const auto& item = element.get_ref<const Halvik::JsonObject&>();
        const auto* type = locationMember(item, "type");
        if (!type || !type->is_string()) {
            continue;
        }
        const auto& typeName = type->get_ref<const std::string&>();
        const auto* geometry = locationMember(item, typeName);
        if (!geometry || !geometry->is_object()) {
            continue;
        }
        // {"type": "circle", "circle": {"radius": 3}} passes the checks above and gives a circle
        // at (0, 0) with radius 3.
        auto location = std::make_shared<LocationData>(
            LocationGeometry::deserialise(typeName, geometry->get_ref<const Halvik::JsonObject&>()));
        if (const auto* metadata = locationMember(item, "metadata")) {
            location->metadata = objectOrNone(*metadata);
        }
        if (const auto* style = locationMember(item, "style")) {
            location->style = objectOrNone(*style);
        }
        // Earlier entries stay, so reading the same text twice into one list doubles its items.
        locations.push_back(std::move(location));
    }
}

} // namespace Pontrel
