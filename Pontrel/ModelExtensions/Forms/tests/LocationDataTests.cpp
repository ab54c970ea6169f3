// Map locations through the services' real JSON service: the display text
// of a position (also under a German locale), writing and reading back each
// geometry, and what malformed engine items read as.

#include "Pontrel/ModelExtensions/Forms/LocationData.h"
#include "Pontrel/application/InteropInit.h"

#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <clocale>
#include <memory>
#include <string>

using Halvik::JsonArray;
using Halvik::JsonObject;
using Halvik::JsonValue;
using Pontrel::LatLng;
using Pontrel::LocationData;
using Pontrel::LocationDataList;

namespace {

// Loads the shipped resources and the bridge before each test. The helpers build items in the same
// shape that serialise() writes, so one call can serve as input in one place and as expected
// output in another.
class LocationDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VelmorTest::useShippedResources();
        Pontrel::InteropInit::load();
    }
    // The locale belongs to the whole process, and the first test leaves it changed. TearDown also
    // runs after a failed ASSERT, so later tests start from "C" either way.
    void TearDown() override { std::setlocale(LC_ALL, "C"); }

    // Parses the written text again, so comparisons look at structure and not at spacing or key
    // order. If nothing was written, the test is marked as failed and a null value is compared
    // instead of reading an empty result.
    static JsonValue written(const LocationDataList& list)
    {
        const auto text = list.serialise();
        EXPECT_TRUE(text);
        return text ? JsonValue::parse(*text) : JsonValue();
    }
    // The geometry sits under a key that repeats the type: item("circle", g) gives type "circle",
    // g under "circle", and null for metadata and style. Those nulls are real members, so an
    // expected item demands that they are written too.
    static JsonValue item(const std::string& type, const JsonValue& geometry, const JsonValue& metadata = nullptr,
                          const JsonValue& style = nullptr)
    {
        return JsonObject{{"type", type}, {type, geometry}, {"metadata", metadata}, {"style", style}};
    }
    static JsonValue point(double latitude, double longitude)
    {
        return JsonObject{{"latitude", latitude}, {"longitude", longitude}};
    }
};

} // namespace

TEST_F(LocationDataTest, APositionShowsAbsoluteValuesWithFourDecimalsAndItsHemispheresInAnyLocale)
{
    struct Row {
        LatLng position;
        std::string shown;
    };
    // The sign picks the letter and is then dropped: -12.5 shows as 12.5000°S. Zero takes S and W,
    // so N and E need a value above zero. The last row shows that the letter is chosen before
    // rounding: -0.00004 and 0.00004 both print 0.0000, yet one gets S and the other E.
    const Row rows[] = {{{48.8584, 2.2945}, "48.8584°N, 2.2945°E"},
                        {{-12.5, -77.04}, "12.5000°S, 77.0400°W"},
                        {{-33.8688, 151.2093}, "33.8688°S, 151.2093°E"},
                        {{0, 0}, "0.0000°S, 0.0000°W"},
                        {{-0.00004, 0.00004}, "0.0000°S, 0.0000°E"}};
    // German writes a decimal comma, so formatting that follows the C locale would give 48,8584 in
    // the second pass.
    for (const char* locale : {"C", "de_DE.UTF-8"}) {
        // setlocale returns null for a locale the machine lacks. Stopping here keeps the test from
        // passing with only "C" tried.
        ASSERT_TRUE(std::setlocale(LC_ALL, locale)) << locale << " is not installed";
        for (const Row& row : rows) {
            EXPECT_EQ(LocationData::coordinateToString(row.position), row.shown) << locale;
        }
    }
}

TEST_F(LocationDataTest, EachGeometryWithMetadataAndStyleIsWrittenAndReadBackUnchanged)
{
    const JsonObject metadata{{"label", "Gate 3"}, {"n", 4}};
    const JsonObject style{{"colour", "#ff0000"}};
    // The circle has no style and the rectangle no metadata, so null members make the round trip
    // as well as filled ones.
    const JsonArray items{
        item("coordinate", point(51.5, -0.12), metadata, style),
        item("circle", JsonObject{{"centre", point(-41.3, 174.8)}, {"radius", 250.5}}, metadata, nullptr),
        item("rectangle", JsonObject{{"first", point(1, 2)}, {"second", point(3, 4)}}, nullptr, style),
        item("polygon", JsonObject{{"coordinates", JsonArray{point(0, 0), point(0, 1), point(1, 1)}}}, metadata,
             style),
        item("polyline", JsonObject{{"coordinates", JsonArray{point(5, 6), point(7, 8)}}}, metadata, style)};
    LocationDataList list;
    list.deserialise(items);
    ASSERT_EQ(list.locations.size(), 5u);
    const JsonValue first = written(list);
    EXPECT_EQ(first, (JsonObject{{"locations", items}}));
    // The second list is read from text, the first from a parsed array, so both ways in must give
    // the same result.
    const LocationDataList back(*list.serialise());
    EXPECT_EQ(written(back), first);
    EXPECT_EQ(list.toJsonString(), *list.serialise());
    // Polygon and polyline carry the same "coordinates" payload, so the JSON alone says little
    // about the class built. The cast also shows that a polyline is not a kind of Polygon.
    EXPECT_EQ(back.locations[4]->geometry->type(), "polyline");
    EXPECT_EQ(dynamic_cast<Pontrel::Polygon*>(back.locations[4]->geometry.get()), nullptr);

    const Pontrel::Coordinate pointOnly(LatLng(51.5, -0.12));
    EXPECT_EQ(JsonValue::parse(pointOnly.toJsonString()), point(51.5, -0.12));
    // An empty list still writes "locations" as an empty array, not as null or a missing key.
    EXPECT_EQ(written(LocationDataList()), (JsonObject{{"locations", JsonArray()}}));
}

TEST_F(LocationDataTest, MalformedItemsAreSkippedOrReadWithTheirDefaults)
{
    // The out field is the whole expected "locations" array, so an empty one means that the item
    // was dropped.
    struct Row {
        const char* what;
        JsonValue in;
        JsonArray out;
    };
    // An item is dropped when it is no object, has no text as its type, or has a geometry that is
    // no object. Otherwise it stays and gaps are filled: a latitude of "48" is text, so it reads
    // as 0 and the point becomes (0, 2), and the 7 among the polygon's points becomes (0, 0)
    // instead of vanishing.
    const Row rows[] = {
        {"capital C: a plain geometry", item("Circle", JsonObject{{"radius", 3}}),
         {item("geometry", JsonObject())}},
        {"metadata text, style array", item("coordinate", point(1, 2), "text", JsonArray{1}),
         {item("coordinate", point(1, 2))}},
        {"circle without centre", item("circle", JsonObject{{"radius", 40}}),
         {item("circle", JsonObject{{"centre", point(0, 0)}, {"radius", 40.0}})}},
        {"circle without radius", item("circle", JsonObject{{"centre", point(1, 1)}}),
         {item("circle", JsonObject{{"centre", point(1, 1)}, {"radius", 0.0}})}},
        {"rectangle with first only", item("rectangle", JsonObject{{"first", point(1, 2)}}),
         {item("rectangle", JsonObject{{"first", point(1, 2)}, {"second", point(0, 0)}})}},
        {"position values not numbers", item("coordinate", JsonObject{{"latitude", "48"}, {"longitude", 2}}),
         {item("coordinate", point(0, 2))}},
        {"polygon without coordinates", item("polygon", JsonObject()),
         {item("polygon", JsonObject{{"coordinates", JsonArray()}})}},
        {"polyline coordinates not an array", item("polyline", JsonObject{{"coordinates", "1,2"}}),
         {item("polyline", JsonObject{{"coordinates", JsonArray()}})}},
        {"polygon point not an object", item("polygon", JsonObject{{"coordinates", JsonArray{7, point(1, 1)}}}),
         {item("polygon", JsonObject{{"coordinates", JsonArray{point(0, 0), point(1, 1)}}})}},
        {"not an object", "coordinate", {}},
        {"type not a text", JsonObject{{"type", 5}, {"5", JsonObject()}}, {}},
        {"no type", JsonObject{{"coordinate", point(1, 1)}}, {}},
        {"geometry not an object", JsonObject{{"type", "coordinate"}, {"coordinate", JsonArray{1, 2}}}, {}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A new list for each row, because deserialise appends to what is there.
        LocationDataList list;
        list.deserialise(JsonArray{row.in});
        EXPECT_EQ(written(list), (JsonObject{{"locations", row.out}}));
    }
}

TEST_F(LocationDataTest, TextIsReadAsABareArrayOrAnObjectsLocationsAndAppendsToTheList)
{
    // The circle lacks a centre, which reading fills in. The two written lists are therefore
    // compared with each other and not with these items.
    const JsonArray items{item("coordinate", point(1, 2)), item("circle", JsonObject{{"radius", 1}})};
    const std::string bare = JsonValue(items).dump();
    const std::string wrapped = JsonValue(JsonObject{{"locations", items}}).dump();
    EXPECT_EQ(written(LocationDataList(bare)), written(LocationDataList(wrapped)));
    EXPECT_EQ(LocationDataList(bare).locations.size(), 2u);
    for (const char* nothing : {R"({"places": []})", R"({"locations": {"a": 1}})", "not json", "7", ""}) {
        EXPECT_TRUE(LocationDataList(nothing).locations.empty()) << nothing;
    }

    // One item added by hand and two read from text make three, with the older one still at index
    // 0 and the circle last at index 2.
    LocationDataList list;
    list.add(std::make_shared<LocationData>(std::make_shared<Pontrel::Coordinate>(LatLng(9, 9))));
    list.deserialise(wrapped);
    ASSERT_EQ(list.locations.size(), 3u);
    EXPECT_EQ(written(list).at("locations")[0], item("coordinate", point(9, 9)));
    EXPECT_EQ(written(list).at("locations")[2].at("type"), "circle");
}
