// The engine's events read from their JSON: defaults and absent fields for
// missing keys and wrong kinds, the deferreds, the search request made once
// through the core, and the two events the app builds.

#include "Pontrel/ModelExtensions/Forms/FormEngineEvents.h"
#include "Pontrel/application/InteropInit.h"
#include "Pontrel/generated/Wrappers/ServerModel_UsersAndGroups.h"

#include "TestSupport/LogCapture.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using Halvik::JsonObject;
using Halvik::JsonValue;

namespace {

// Each test starts with the shipped resources chosen and the interop layer loaded, because the
// user search request is made through the core and is more than a reader of the event's JSON.
class FormEngineEventsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VelmorTest::useShippedResources();
        Pontrel::InteropInit::load();
    }
};

// Parses the text, takes the object out of the parsed value and builds the event E from it. The
// text must therefore hold a JSON object at its top level; "{}" stands for an event whose keys are
// all missing.
template <class E>
E eventOf(const char* json)
{
    return E(JsonValue::parse(json).get<JsonObject>());
}

} // namespace

TEST_F(FormEngineEventsTest, FieldsReadTheirKindOrTheirDefault)
{
    using namespace Pontrel;
    // One row of the table. The event is built inside holds, so a row does its reading when the
    // loop calls it and not while the table is filled; what is printed if the row fails.
    struct Case {
        const char* what;
        std::function<bool()> holds;
    };
    const std::vector<Case> cases = {
        {"isNewRow holding a text reads false",
         [] { return !eventOf<FormWillEnterDetailViewEvent>(R"({"isNewRow":"yes"})").isNewRow(); }},
        {"isNewRow true", [] { return eventOf<FormWillEnterDetailViewEvent>(R"({"isNewRow":true})").isNewRow(); }},
        {"isError missing reads false", [] { return !eventOf<UpdateDetailViewErrorStateEvent>("{}").isError(); }},
        {"detail and master ids",
         [] {
             // A number under masterId is not turned into text: 4 reads as absent, while the text
             // under detailId is returned.
             const auto e = eventOf<FormWillEnterDetailViewEvent>(R"({"detailId":"d","masterId":4})");
             return e.detailId() == "d" && !e.masterId();
         }},
        {"missing userOrGroupId reads 0",
         [] {
             // The id is a plain number and falls back to 0, whereas the name and the deferred are
             // optional and come back absent.
             const auto e = eventOf<AssignRequestedEvent>("{}");
             return e.userOrGroupId() == 0 && !e.assigneeName() && !e.result();
         }},
        {"unknown saveType is absent while any state is kept",
         [] {
             // "Submitted" is not among the known save types, though "Submit" in the next row is,
             // so saveType is absent. The state accepts the same text and keeps it as its raw
             // value.
             const auto e = eventOf<SaveRequestedEvent>(R"({"saveType":"Submitted","state":"Submitted"})");
             return !e.saveType() && e.state() && e.state()->rawValue() == "Submitted";
         }},
        {"known saveType",
         [] { return eventOf<SaveRequestedEvent>(R"({"saveType":"Submit"})").saveType() == FormEngineSaveType::Submit(); }},
        {"only guid gives the uuid", [] { return eventOf<OpenFormRequestedEvent>(R"({"guid":"g"})").uuid() == "g"; }},
        {"uuid before guid",
         [] { return eventOf<OpenFormRequestedEvent>(R"({"guid":"g","uuid":"u"})").uuid() == "u"; }},
        {"a number among locationIds makes them absent",
         [] { return !eventOf<SearchRequestedEvent>(R"({"locationIds":["a",2]})").locationIds(); }},
        {"empty locationIds are an empty list",
         [] {
             // An empty array must stay distinct from an absent one. In the row above, a single
             // wrong element makes the whole list absent instead of being skipped.
             const auto ids = eventOf<SearchRequestedEvent>(R"({"locationIds":[]})").locationIds();
             return ids && ids->empty();
         }},
        {"locationIds in order",
         [] {
             return eventOf<SearchRequestedEvent>(R"({"locationIds":["b","a"]})").locationIds()
                    == std::vector<std::string>{"b", "a"};
         }},
        {"request shares its object",
         [] {
             // The event is a temporary that is gone at the end of this statement, so the request
             // read from it has to keep the JSON object alive by itself.
             const auto r = eventOf<SearchRequestedEvent>(R"({"request":{"searchTerm":"pump"}})").request();
             return r && r->searchTerm() == "pump";
         }},
        {"result holding 9 gives no deferred", [] { return !eventOf<SaveRequestedEvent>(R"({"result":9})").result(); }},
        {"result holding text gives no deferred",
         [] { return !eventOf<BarcodeScannerRequestedEvent>(R"({"result":"x"})").result(); }},
        {"two reads of result give two deferreds with one index",
         [] {
             // The two deferreds hold the same index 3 and still compare unequal, which shows that
             // each read makes its own object.
             const auto e = eventOf<CreateLinkedFormRequestedEvent>(R"({"result":{"deferredRegistrationIndex":3}})");
             const auto a = e.result();
             const auto b = e.result();
             return a && b && a != b && a->deferredRegistrationIndex == 3 && b->deferredRegistrationIndex == 3;
         }},
        {"address request: numbers, text and both deferreds",
         [] {
             // The latitude is written as the whole number 51 and must still read as 51.0. The two
             // deferreds carry different indexes, 1 and 2, so reading one key for both would show.
             const auto e = eventOf<GeolocationAddressRequestedEvent>(
                 R"({"latitude":51,"longitude":-0.5,"userSearch":"Main St",
                     "result":{"deferredRegistrationIndex":1},"searchResult":{"deferredRegistrationIndex":2}})");
             return e.latitude() == 51.0 && e.longitude() == -0.5 && e.userSearch() == "Main St"
                    && e.result()->deferredRegistrationIndex == 1 && e.searchResult()->deferredRegistrationIndex == 2;
         }},
        {"file data fields",
         [] {
             const auto e = eventOf<OpenFileDataRequestedEvent>(R"({"controlId":"c","valueIndex":2,"fileName":7})");
             return e.controlId() == "c" && e.valueIndex() == 2 && !e.fileName();
         }},
        {"map: locations from the inner array, the rest by kind",
         [] {
             // The array sits one level down, under a second "locations" inside the first. The two
             // rows after this one leave out the inner array or the outer object, and both give no
             // locations at all.
             const auto e = eventOf<PresentMapRequestedEvent>(
                 R"({"locations":{"locations":[{"type":"coordinate","coordinate":{"position":{"lat":1,"lng":2}}}]},
                     "maxEntries":3,"zoomKm":1.5,"editable":true,"data":"d"})");
             const auto list = e.locations();
             return list && list->locations.size() == 1 && e.maxEntries() == 3 && e.zoomKm() == 1.5
                    && e.editable() == true && e.data() == "d";
         }},
        {"map: no inner array gives no locations",
         [] { return !eventOf<PresentMapRequestedEvent>(R"({"locations":{"items":[]}})").locations(); }},
        {"map: locations not an object",
         [] { return !eventOf<PresentMapRequestedEvent>(R"({"locations":[]})").locations(); }},
    };
    // A failed row does not stop the loop, so one run reports each row that does not hold.
    for (const Case& c : cases) {
        EXPECT_TRUE(c.holds()) << c.what;
    }
}

TEST_F(FormEngineEventsTest, ATextIndexGivesMinusOneAndTheDebugLine)
{
    // The capture has to exist before the event is read, because the line is logged during that
    // reading.
    VelmorTest::HalvikLogCapture log;
    // The index is the text "7", which is not converted. The deferred is still made, with -1 in
    // place of the index; a result that is no object, such as 9 in the table above, gives no
    // deferred.
    const auto deferred = eventOf<Pontrel::SaveRequestedEvent>(R"({"result":{"deferredRegistrationIndex":"7"}})").result();
    ASSERT_TRUE(deferred);
    EXPECT_EQ(deferred->deferredRegistrationIndex, -1);
    EXPECT_EQ(log.matching("Unexpectedly could not get deferredRegistrationIndex from deferred json").size(), 1u);
}

TEST_F(FormEngineEventsTest, TheSearchRequestIsMadeOnceKeptAndSettable)
{
    auto event = eventOf<Pontrel::UserSearchRequestedEvent>(
        R"({"searchRequest":{"searchTerm":"ann","maxResults":5,"containingGroup":"staff"}})");
    // This first read makes the request from the JSON, and the later reads compare against it.
    const auto first = event.searchRequest();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->getMaxResults(), 5);
    EXPECT_EQ(first->getContainingGroup(), "staff");
    // The new JSON asks for 9 results, but the request already made is kept with its 5.
    event.setJson(JsonValue::parse(R"({"searchRequest":{"maxResults":9}})").get<JsonObject>());
    EXPECT_EQ(event.searchRequest(), first);
    EXPECT_EQ(event.searchRequest()->getMaxResults(), 5);

    const auto replacement = Pontrel::UserAndGroupSearchRequest::make();
    event.setSearchRequest(replacement);
    EXPECT_EQ(event.searchRequest(), replacement);

    // Absence is kept as well: the first read finds no request, and JSON set afterwards that has
    // one does not bring it into being.
    auto without = eventOf<Pontrel::UserSearchRequestedEvent>("{}");
    EXPECT_FALSE(without.searchRequest());
    without.setJson(JsonValue::parse(R"({"searchRequest":{"maxResults":9}})").get<JsonObject>());
    EXPECT_FALSE(without.searchRequest());
}

TEST_F(FormEngineEventsTest, TheAppsButtonEventsHoldExactlyTheirMembers)
{
    const JsonObject button = {{"id", "next"}, {"visible", true}, {"confirmation", {{"title", "Sure?"}}}};
    const Pontrel::WorkflowButtonClickedEvent workflow{Pontrel::FormEngineButtonState(button)};
    // Whole objects are compared, so a member too many fails the test just as a missing one does.
    // The nested confirmation has to come through unchanged.
    EXPECT_EQ(JsonValue(workflow.json()), JsonValue({{"buttonState", button}}));
    const Pontrel::DetailButtonClickedEvent detail("row-2", Pontrel::FormEngineButtonState(button));
    EXPECT_EQ(JsonValue(detail.json()), JsonValue({{"buttonState", button}, {"detailId", "row-2"}}));
}
