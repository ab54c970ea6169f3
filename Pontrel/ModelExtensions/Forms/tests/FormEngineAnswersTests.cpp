// What the forms host writes back to the engine and reads from it, through
// the services' real JSON service: the storage, assignment and barcode
// answers, the request answers (position, linked form, address search,
// form libraries, user search), the form's messages, the page state and the
// back-press answer.

#include "Pontrel/ModelExtensions/Forms/BackNavigationResult.h"
#include "Pontrel/ModelExtensions/Forms/FormEngineResults.h"
#include "Pontrel/ModelExtensions/Forms/FormEngineValueTypes.h"
#include "Pontrel/ModelExtensions/Forms/FormMessages.h"
#include "Pontrel/ModelExtensions/Forms/PageState.h"
#include "Pontrel/application/ApplicationServices.h"
#include "Pontrel/application/InteropInit.h"
#include "Pontrel/generated/Wrappers/Rest.h"
#include "Pontrel/generated/Wrappers/ServerModel_FormLibraries.h"
#include "Pontrel/generated/Wrappers/ServerModel_UsersAndGroups.h"
#include "Pontrel/generated/Wrappers/Slots.h"
#include "Pontrel/tests/BridgeTestSupport.h"

#include "Halvik/Platform/Json/JsonService.h"
#include "Halvik/Platform/PlatformServices.h"
#include "Halvik/iOS/PlatformIOS/BytesIOS.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using Halvik::JsonArray;
using Halvik::JsonObject;
using Halvik::JsonValue;

namespace {

// Turns answer objects into JSON text and compares the parsed values, and reads messages, pages
// and the back-press answer out of JSON. SetUp loads the bridge before it takes the JSON service
// from the application services, and decoding and encoding in the tests go through that service.
// Answers to the engine are checked for which members they write and of which kind; values from
// the engine are checked for what happens when a member is missing or of the wrong kind. One test
// swaps a bridge slot so that a single core record yields unreadable text.
class FormAnswersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VelmorTest::useShippedResources();
        Pontrel::InteropInit::load();
        json = Pontrel::ApplicationServices::instance()->platformServices->jsonService();
        ASSERT_TRUE(json);
    }

    JsonValue parsed(const std::string& text) const
    {
        // This expectation does not stop the test; it records an empty text as the cause before
        // the parser gets to see it.
        EXPECT_FALSE(text.empty());
        return JsonValue::parse(text);
    }

    Pontrel::FormMessages decodeMessages(const std::string& text) const
    {
        // A text that cannot be decoded leaves here as an exception, which the test of the wrong
        // kinds relies on.
        return json->decode<Pontrel::FormMessages>(Halvik::BytesIOS(text));
    }

    Halvik::JsonServicePtr json;
};

// The core's text of one record whose handle is marked, replaced by text
// that is not JSON.
Pontrel::Handle brokenRecord = nullptr;
// The slot is a plain function pointer, so its replacement cannot capture anything. It finds the
// marked handle and the real function through these two globals, which must both be set before the
// swap.
char* (*coreToString)(void*) = nullptr;
char* toStringBreakingOne(void* handle)
{
    if (handle == brokenRecord) {
        // A fresh heap copy for each call, so the receiver of the char* does not get a pointer to
        // the literal.
        return ::strdup("not json {");
    }
    return coreToString(handle);
}

} // namespace

TEST_F(FormAnswersTest, StorageAssignmentAndBarcodeAnswersWriteOnlyTheirPresentFields)
{
    // An id of 0 is a present value. Only an unset field is left out, so this has to give {"id":
    // 0} and not {}.
    Pontrel::SaveFormResponse zeroId;
    zeroId.id = 0;
    Pontrel::SaveFormResponse saved;
    saved.success = true;
    saved.errorMessage = "disk full";
    Pontrel::SaveFormResponse onlySuccess;
    onlySuccess.success = true;
    Pontrel::BarcodeResult barcode("4006381333931", "EAN13");
    // The constructor takes both texts, so a barcode without a type is made by clearing the field
    // afterwards.
    barcode.type.reset();
    const Pontrel::BarcodeResult bothTexts("QR-77", "QR");
    const Pontrel::SaveFormResponse empty;
    const Pontrel::AssignResult assigned("Team B");

    struct Row {
        const char* what;
        // A reference to the common base lets answers of different types share one table. The
        // objects are locals declared above, so they outlive the rows.
        const Pontrel::ToJsonString& answer;
        JsonValue expected;
    };
    for (const Row& row : {Row{"id 0", zeroId, JsonObject{{"id", 0}}},
                           Row{"saved", saved, JsonObject{{"errorMessage", "disk full"}, {"success", true}}},
                           Row{"only success", onlySuccess, JsonObject{{"success", true}}},
                           Row{"empty", empty, JsonObject()},
                           Row{"assign", assigned, JsonObject{{"assigneeName", "Team B"}}},
                           Row{"barcode without type", barcode, JsonObject{{"data", "4006381333931"}}},
                           Row{"barcode", bothTexts, JsonObject{{"data", "QR-77"}, {"type", "QR"}}}}) {
        SCOPED_TRACE(row.what);
        const JsonValue written = parsed(row.answer.toJsonString());
        EXPECT_EQ(written, row.expected);
    }
    const JsonValue withId = parsed(zeroId.toJsonString());
    // Checks the kind on top of the value: the id has to be written as the integer 0, not as 0.0
    // or "0".
    EXPECT_TRUE(withId.at("id").is_number_integer());
    EXPECT_TRUE(parsed(saved.toJsonString()).at("success").is_boolean());
}

TEST_F(FormAnswersTest, RequestAnswersWriteTheirObjectsInTheServicesSortedOrder)
{
    const Pontrel::GeolocationPosition position(-41.2865, 174.7762, 12);
    const std::string positionText = position.toJsonString();
    // The texts themselves are compared here, so number format and member order count. The
    // accuracy goes in as the integer 12 and has to come out as a floating-point number, hence
    // 12.0.
    EXPECT_EQ(positionText, *json->stringify(JsonObject{{"latitude", -41.2865}, {"longitude", 174.7762},
                                                        {"accuracy", 12.0}}));
    const JsonValue written = parsed(positionText);
    EXPECT_EQ(written.size(), 3u);
    for (const char* key : {"latitude", "longitude", "accuracy"}) {
        EXPECT_TRUE(written.at(key).is_number_float()) << key;
    }
    EXPECT_DOUBLE_EQ(written.at("latitude").get<double>(), -41.2865);
    // The members are sorted by name, not in the order of the constructor's arguments: accuracy
    // comes first although it is passed last.
    EXPECT_LT(positionText.find("accuracy"), positionText.find("latitude"));
    EXPECT_LT(positionText.find("latitude"), positionText.find("longitude"));

    // An address is passed through as it is, so the mixed array and the explicit null in "z" must
    // survive. This differs from an unset field of the storage answers, which is dropped.
    const JsonObject address{{"street", "Lambton Quay"}, {"lines", JsonArray{1, "two"}}, {"z", nullptr}};
    struct Row {
        const char* what;
        std::string text;
        JsonValue expected;
    };
    // Empty input still gives a member: an empty uuid is written as "", and a search without hits
    // as an empty array. An address result built without an object appears as {} in the list.
    for (const Row& row :
         {Row{"linked form", Pontrel::CreateLinkedFormResult("B7C1").toJsonString(), JsonObject{{"uuid", "B7C1"}}},
          Row{"linked form, empty", Pontrel::CreateLinkedFormResult("").toJsonString(), JsonObject{{"uuid", ""}}},
          Row{"address", Pontrel::GeolocationAddressResult(address).toJsonString(), address},
          Row{"no address", Pontrel::AddressSearchResult({}).toJsonString(), JsonObject{{"searchResults", JsonArray()}}},
          Row{"two addresses",
              Pontrel::AddressSearchResult({std::make_shared<Pontrel::GeolocationAddressResult>(address),
                                            std::make_shared<Pontrel::GeolocationAddressResult>()})
                  .toJsonString(),
              JsonObject{{"searchResults", JsonArray{address, JsonObject()}}}}}) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(parsed(row.text), row.expected);
    }
}

TEST_F(FormAnswersTest, CoreRecordsAreWrittenAsTheCoreGivesThemAndAnUnreadableLibraryBecomesNull)
{
    const auto libraryJson = [](const std::string& text) {
        return Pontrel::FormLibraryDTO::make(Pontrel::JsonWrapper::make(text));
    };
    const auto broken = libraryJson(R"({"id": 1, "name": "Broken"})");
    const auto first = libraryJson(R"({"id": 2, "name": "Inspections"})");
    const auto second = libraryJson(R"({"id": 3, "name": "Timesheets"})");
    // The record is marked by its handle, which stays valid as long as broken is held. The other
    // two libraries therefore still go through the real function.
    brokenRecord = broken->getUnsafePtr();
    // The real function has to be read before the swap. Afterwards the slot holds the replacement,
    // which would then call itself without end.
    coreToString = Pontrel::slots().JsonWrapper_toString;
    PontrelTest::SlotSwap breaking(Pontrel::slots().JsonWrapper_toString, &toStringBreakingOne);

    Pontrel::FormLibrariesResponse response({broken, first, second});
    const JsonValue written = parsed(response.toJsonString());
    ASSERT_EQ(written.size(), 1u);
    const JsonValue& libraries = written.at("libraries");
    ASSERT_EQ(libraries.size(), 3u);
    // The unreadable record keeps its place as null, so the others do not move up: index 1 still
    // holds the library with id 2.
    EXPECT_TRUE(libraries[0].is_null());
    EXPECT_EQ(libraries[1], JsonValue::parse(first->toString()));
    EXPECT_EQ(libraries[2].at("name"), "Timesheets");
    // The list is read anew at each writing, so the same response object now gives one library,
    // with no trace of the earlier three.
    response.libraries = {second};
    EXPECT_EQ(parsed(response.toJsonString()).at("libraries").size(), 1u);

    const auto users = Pontrel::UserAndGroupSearchResponse::make(
        Pontrel::JsonWrapper::make(R"({"totalNumber": 2, "tooManyToReturnAll": false, "list": []})"));
    // For a core record the text must equal the core's own text character by character, not just
    // parse to the same value.
    EXPECT_EQ(Pontrel::toJsonString(*users), users->toString());
    EXPECT_EQ(Pontrel::toJsonString(*first), first->toString());
}

TEST_F(FormAnswersTest, FormMessagesDecodeTextsOrNullAndFailOnAnyOtherKind)
{
    const auto body = decodeMessages(R"({"submitDialogMessageBody": "Send now?", "extra": 1})");
    EXPECT_EQ(body.submitDialogMessageBody, "Send now?");
    EXPECT_FALSE(body.submitDialogMessageTitle);
    JsonValue reencoded;
    Pontrel::to_json(reencoded, body);
    EXPECT_EQ(reencoded, (JsonObject{{"submitDialogMessageBody", "Send now?"}})) << "the extra member is dropped";

    // An explicit null reads the same as a missing member: the field stays unset and nothing is
    // thrown.
    const auto none = decodeMessages(R"({"networkUnavailableMessage": null})");
    EXPECT_FALSE(none.networkUnavailableMessage);
    const auto all = decodeMessages(R"({"submitDialogMessageTitle": "a", "submitDialogMessageBody": "b",
        "submitDialogMessageProceedButton": "c", "submitDialogMessageCancelButton": "d",
        "notSyncedMessage": "e", "networkUnavailableMessage": "f"})");
    // Six different letters, so two fields decoded from each other's member would show up.
    EXPECT_EQ((std::vector<std::optional<std::string>>{all.submitDialogMessageTitle, all.submitDialogMessageBody,
                                                       all.submitDialogMessageProceedButton,
                                                       all.submitDialogMessageCancelButton, all.notSyncedMessage,
                                                       all.networkUnavailableMessage}),
              (std::vector<std::optional<std::string>>{"a", "b", "c", "d", "e", "f"}));

    // Four members of a wrong kind (number, boolean, array, object), then two valid documents that
    // are not objects, then text that is not JSON. None of them may fall back to unset fields.
    for (const char* text : {R"({"submitDialogMessageTitle": 3})", R"({"notSyncedMessage": true})",
                             R"({"submitDialogMessageCancelButton": ["x"]})",
                             R"({"networkUnavailableMessage": {"a": "b"}})", "[]", "\"text\"", "not json"}) {
        EXPECT_ANY_THROW(decodeMessages(text)) << text;
    }

    // Encoding through the service leaves out the five unset texts as well, instead of writing
    // them as null.
    Pontrel::FormMessages onlyNotSynced;
    onlyNotSynced.notSyncedMessage = "Not yet on the server";
    const auto encoded = json->encode(onlyNotSynced);
    ASSERT_TRUE(encoded);
    EXPECT_EQ(parsed(*encoded), (JsonObject{{"notSyncedMessage", "Not yet on the server"}}));
}

TEST_F(FormAnswersTest, PagesComeFromTheObjectsOfTheArrayAndWrongKindsGiveTheDefaults)
{
    // The array has three elements, but the 7 is not an object and is skipped, which leaves two
    // pages. In the second, "visible" and "title" are of the wrong kind and fall back one by one,
    // while its valid button title is kept.
    const Pontrel::PageState state(JsonObject{
        {"pageDTOs", JsonArray{JsonObject{{"id", "p1"}, {"title", "Site"}, {"visible", false}, {"error", true},
                                          {"nextButtonTitle", "On"}},
                               7, JsonObject{{"visible", "no"}, {"title", 5}, {"nextButtonTitle", "Continue"}}}},
        {"onlyForwardNavigation", "yes"}});
    const auto pages = state.pages();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].id, "p1");
    EXPECT_EQ(pages[0].title, "Site");
    EXPECT_FALSE(pages[0].visible);
    EXPECT_TRUE(pages[0].error);
    EXPECT_EQ(pages[0].nextButtonTitle, "On");
    // A missing id stays unset, whereas a title of the wrong kind becomes an empty text.
    EXPECT_FALSE(pages[1].id);
    EXPECT_EQ(pages[1].title, "");
    // The default is visible, so the text "no" does not hide the page.
    EXPECT_TRUE(pages[1].visible);
    EXPECT_FALSE(pages[1].error);
    EXPECT_EQ(pages[1].nextButtonTitle, "Continue");
    EXPECT_FALSE(state.onlyForwardNavigation());

    struct Row {
        JsonValue pageDTOs;
        std::size_t pages;
    };
    // A null, a text or an object in place of the array gives no pages. In the last row the nested
    // array and the "x" are skipped, so four elements give 2 pages.
    for (const Row& row : {Row{nullptr, 0}, Row{"pages", 0}, Row{JsonObject{{"a", JsonObject()}}, 0},
                           Row{JsonArray{JsonObject(), JsonArray(), "x", JsonObject()}, 2}}) {
        SCOPED_TRACE(row.pageDTOs.dump());
        EXPECT_EQ(Pontrel::PageState(JsonObject{{"pageDTOs", row.pageDTOs}}).pages().size(), row.pages);
    }
    const Pontrel::Page empty(JsonObject{});
    EXPECT_EQ(std::make_tuple(empty.id, empty.title, empty.visible, empty.error, empty.nextButtonTitle),
              std::make_tuple(std::optional<std::string>(), std::string(), true, false, std::string("Next")));

    // Recomputed on every read.
    Pontrel::PageState changing(JsonObject{{"onlyForwardNavigation", true}});
    EXPECT_TRUE(changing.onlyForwardNavigation());
    EXPECT_TRUE(changing.pages().empty());
    // The new object replaces the old one as a whole. It has no "onlyForwardNavigation", so the
    // earlier true is gone and the default false applies.
    changing.setJson(JsonObject{{"pageDTOs", JsonArray{JsonObject()}}});
    EXPECT_EQ(changing.pages().size(), 1u);
    EXPECT_FALSE(changing.onlyForwardNavigation());
}

TEST_F(FormAnswersTest, TheBackPressAnswerIsTrueOnlyForABooleanTrue)
{
    struct Row {
        JsonObject json;
        bool closed;
    };
    // A true inside an array or an object, or written as the text "true", does not count; the
    // member itself must be the boolean.
    for (const Row& row : {Row{{}, false}, Row{{{"masterDetailWasClosed", "true"}}, false},
                           Row{{{"masterDetailWasClosed", JsonArray{true}}}, false},
                           Row{{{"masterDetailWasClosed", JsonObject{{"a", true}}}}, false},
                           Row{{{"masterDetailWasClosed", false}}, false},
                           Row{{{"masterDetailWasClosed", true}}, true}}) {
        SCOPED_TRACE(JsonValue(row.json).dump());
        EXPECT_EQ(Pontrel::BackNavigationResult(row.json).masterDetailWasClosed(), row.closed);
    }
    EXPECT_FALSE(Pontrel::BackNavigationResult().masterDetailWasClosed());
}
