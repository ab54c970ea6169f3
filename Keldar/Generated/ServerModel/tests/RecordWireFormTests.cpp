// What the generic per-property cases leave out: wire spellings, the
// conversion tables of the enumerations, read-only lists and nested views.

#include "Keldar/Generated/ServerModel/FormAddType.h"
#include "Keldar/Generated/ServerModel/FormLibraryDTO.h"
#include "Keldar/Generated/ServerModel/FormLibraryDeleteOldFormsMode.h"
#include "Keldar/Generated/ServerModel/FormLibraryLinks.h"
#include "Keldar/Generated/ServerModel/FormSchema.h"
#include "Keldar/Generated/ServerModel/FormSearchVisibility.h"
#include "Keldar/Generated/ServerModel/GroupDTO.h"
#include "Keldar/Generated/ServerModel/LibraryDTO.h"
#include "Keldar/Generated/ServerModel/LibraryFormsConfiguration.h"
#include "Keldar/Generated/ServerModel/LibraryType.h"
#include "Keldar/Generated/ServerModel/Link.h"
#include "Keldar/Generated/ServerModel/LinkAuthLevel.h"
#include "Keldar/Generated/ServerModel/SchemaState.h"
#include "Keldar/Generated/ServerModel/UserSearchType.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace ServerModel;

TEST(ServerModelWireTest, EnumerationsCompareWholeWordsCaseSensitively)
{
    struct Case {
        const char* enumeration;
        std::function<int(const std::string&)> fromString;
        std::vector<std::pair<std::string, int>> words;
    };
    const std::vector<Case> cases{
        {"LibraryType", [](const std::string& s) { return LibraryTypeFromString(s); },
         {{"DOCUMENT", 1}, {"FORM", 2}, {"form", 0}, {"Form", 0}, {"", 0}, {"DOCUMENTS", 0}}},
        {"LinkAuthLevel", [](const std::string& s) { return LinkAuthLevelFromString(s); },
         {{"PUBLIC", 1}, {"PROTECTED", 2}, {"PRIVATE", 3}, {"protected", 0}}},
        {"UserSearchType", [](const std::string& s) { return UserSearchTypeFromString(s); },
         {{"UsersOnly", 1}, {"GroupsOnly", 2}, {"UsersAndGroups", 3}, {"usersandgroups", 0}}},
        {"FormSearchVisibility", [](const std::string& s) { return FormSearchVisibilityFromString(s); },
         {{"own_only", 1}, {"all", 2}, {"ALL", 0}}},
        {"FormLibraryDeleteOldFormsMode",
         [](const std::string& s) { return FormLibraryDeleteOldFormsModeFromString(s); },
         {{"NoDelete", 1}, {"AfterSeconds", 2}, {"AfterProcessing", 3}, {"afterseconds", 0}}},
        {"SchemaState", [](const std::string& s) { return SchemaStateFromString(s); },
         {{"AUTOSAVE", 1}, {"autosave", 0}, {"PUBLISHED", 0}}},
        {"FormAddType", [](const std::string& s) { return FormAddTypeFromString(s); },
         {{"defaultTemplate", 1}, {"copy", 2}, {"advanced", 3}, {"importFile", 4}, {"ImportFile", 0}}},
    };
    for (const auto& c : cases)
        for (const auto& [word, value] : c.words)
            EXPECT_EQ(c.fromString(word), value) << c.enumeration << " " << word;
}

TEST(ServerModelWireTest, SettingAnEnumerationOutsideItsTableStoresAnEmptyWord)
{
    auto library = LibraryDTO::make();
    library->setLibraryType(static_cast<LibraryType>(3));
    EXPECT_TRUE(library->hasLibraryType());
    EXPECT_EQ(library->getString("libraryType"), "");
    auto configuration = LibraryFormsConfiguration::make();
    configuration->setUserSearchVisibility(static_cast<FormSearchVisibility>(3));
    EXPECT_EQ(configuration->getString("userSearchVisibility"), "");
    configuration->setDeleteOldFormsMode(FormLibraryDeleteOldFormsMode_AfterSeconds);
    EXPECT_EQ(configuration->getString("deleteOldFormsMode"), "AfterSeconds");
}

TEST(ServerModelWireTest, SearchVisibiltyKeepsTheServersSpelling)
{
    auto library = FormLibraryDTO::make(JsonWrapper::make(R"({"searchVisibilty": "own_only"})"));
    EXPECT_EQ(library->getSearchVisibilty(), FormSearchVisibility_own_only);
    library->setSearchVisibilty(FormSearchVisibility_all);
    EXPECT_EQ(library->getString("searchVisibilty"), "all");
    EXPECT_FALSE(library->hasKey("searchVisibility"));

    auto otherSpelling = FormLibraryDTO::make(JsonWrapper::make(R"({"searchVisibility": "all"})"));
    EXPECT_EQ(otherSpelling->getSearchVisibilty(), 0);
    EXPECT_FALSE(otherSpelling->hasSearchVisibilty());
}

TEST(ServerModelWireTest, DeviceIdsAreReadInOrderAndNeverWritten)
{
    auto library = LibraryDTO::make(JsonWrapper::make(R"({"deviceIds": [3, 5]})"));
    EXPECT_EQ(library->getDeviceIds(), (std::vector<int64_t>{3, 5}));
    const std::string before = library->toString();
    try {
        library->setDeviceIds({1});
        FAIL() << "setDeviceIds did not throw";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Method not implemented");
    }
    EXPECT_EQ(library->toString(), before);
    EXPECT_TRUE(LibraryDTO::make()->getDeviceIds().empty());

    try {
        LibraryDTO::make(JsonWrapper::make(R"({"deviceIds": [3, "5"]})"))->getDeviceIds();
        FAIL() << "a text element was read as a number";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("value type is ", 0), 0u) << e.what();
    }
    EXPECT_THROW(GroupDTO::make(JsonWrapper::make(R"({"users": [1.5]})"))->getUsers(), std::runtime_error);
}

TEST(ServerModelWireTest, NestedRecordsAreViewsOfTheLibrary)
{
    auto library = LibraryDTO::make(JsonWrapper::make(R"({"formsConfiguration": {"readonly": false}})"));
    EXPECT_FALSE(LibraryDTO::make()->getFormsConfiguration());
    library->getFormsConfiguration()->setFormEngineNodeId(77);
    EXPECT_NE(library->toString().find("\"formEngineNodeId\": 77"), std::string::npos);

    auto formLibrary = FormLibraryDTO::make(JsonWrapper::make(R"({"links": {"formInstances": {"token": "t"}}})"));
    EXPECT_FALSE(FormLibraryDTO::make()->getLinks());
    ASSERT_TRUE(formLibrary->getLinks());
    EXPECT_FALSE(formLibrary->getLinks()->getOpenFormHtml());
    EXPECT_FALSE(formLibrary->getLinks()->hasOpenFormHtml());
    EXPECT_EQ(formLibrary->getLinks()->getFormInstances()->getToken(), "t");
}

TEST(ServerModelWireTest, ExportTypesKeepTheirPositions)
{
    auto configuration = LibraryFormsConfiguration::make(
        JsonWrapper::make(R"({"exportTypesList": ["pdf", "PDF", "json"], "exportStatesSet": ["a", "b"]})"));
    EXPECT_EQ(configuration->getExportTypesList(),
              (std::vector<ExportType>{ExportType_pdf, static_cast<ExportType>(0), ExportType_json}));
    EXPECT_EQ(configuration->getExportStatesSet(), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(LibraryFormsConfiguration::make()->getExportStatesSet().empty());
}

} // namespace
