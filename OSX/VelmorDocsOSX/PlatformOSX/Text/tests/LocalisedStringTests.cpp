#include "Keldar/LocalisedString.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Text/LocalisedTextTables.h"

#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/TestSupport.h"

#include <boost/filesystem/operations.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <set>
#include <thread>

namespace {

// Strings tables for French, Canadian French left out, and English.
class LocalisedFixtureTables {
public:
    LocalisedFixtureTables()
    {
        boost::filesystem::create_directories(folder / "Strings");
        VelmorTest::writeFile(folder.path() / "Strings" / "fr.json",
                              R"({"ACCESS_DENIED": "Accès refusé",
                                  "editableDocument_node_changed": "{0} a changé",
                                  "editableDocument_node_lost_access": "{1}",
                                  "channelAction_copy_Progress": "Copie de {0} vers {1}",
                                  "channelAction_delete_Name.File": "Supprimer le fichier",
                                  "DEVICE_DISABLED": 7})");
        VelmorTest::writeFile(folder.path() / "Strings" / "en.json",
                              R"({"ACCESS_DENIED": "Access denied", "UNKNOWN_ERROR": "Something went wrong",
                                  "DEVICE_DISABLED": "Device disabled"})");
    }

    VelmorTest::TempDir folder;
};

void setEnvironment(const char* variable, const char* value)
{
    if (value)
        ::setenv(variable, value, 1);
    else
        ::unsetenv(variable);
}

TEST(LocalisedTextTablesTest, LanguagesForALocaleName)
{
    using Languages = std::vector<std::string>;
    const struct {
        const char* locale;
        Languages languages;
    } cases[] = {
        {"fr_CA.UTF-8", {"fr_CA", "fr", "en"}},
        {"fr", {"fr", "en"}},
        {"de_DE@euro", {"de_DE", "de", "en"}},
        {"en_GB.UTF-8", {"en_GB", "en"}},
        {"en", {"en"}},
        {"C.UTF-8", {"en"}},
        {"POSIX", {"en"}},
        {"", {"en"}},
        // Names that could reach another file are no language.
        {"../../etc/passwd", {"en"}},
        {"fr_../x", {"en"}},
        {"fr_CA/..", {"en"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LocalisedTextTables::languagesFor(c.locale), c.languages) << c.locale;
}

TEST(LocalisedTextTablesTest, TheFirstSetVariableNamesTheLanguage)
{
    const struct {
        const char* language;
        const char* all;
        const char* messages;
        const char* lang;
        const char* first;
    } cases[] = {
        {"fr:de", "it_IT.UTF-8", "es_ES", "nl_NL", "fr"},
        {"", "it_IT.UTF-8", "es_ES", "nl_NL", "it_IT"},
        {nullptr, nullptr, "es_ES", "nl_NL", "es_ES"},
        {nullptr, "", "", "nl_NL.UTF-8", "nl_NL"},
        {nullptr, nullptr, nullptr, nullptr, "en"},
    };
    for (const auto& c : cases) {
        setEnvironment("LANGUAGE", c.language);
        setEnvironment("LC_ALL", c.all);
        setEnvironment("LC_MESSAGES", c.messages);
        setEnvironment("LANG", c.lang);
        EXPECT_EQ(LocalisedTextTables::languagesFromEnvironment().front(), c.first) << c.first;
    }
}

TEST(LocalisedTextTablesTest, RegionFallsBackToLanguageThenEnglishThenTheKey)
{
    LocalisedFixtureTables fixture;
    const auto tables = LocalisedTextTables::load(fixture.folder.path(), LocalisedTextTables::languagesFor("fr_CA.UTF-8"));
    EXPECT_EQ(tables.lookup("ACCESS_DENIED"), "Accès refusé");
    EXPECT_EQ(tables.lookup("UNKNOWN_ERROR"), "Something went wrong");
    // A text that is not a string counts as missing.
    EXPECT_EQ(tables.lookup("DEVICE_DISABLED"), "Device disabled");
    const std::string unknown = "no such key \xC3\xA9\xFF";
    EXPECT_EQ(tables.lookup(unknown), unknown);
}

TEST(LocalisedTextTablesTest, ATableThatIsNotAnObjectIsSkippedWithAWarning)
{
    LocalisedFixtureTables fixture;
    VelmorTest::writeFile(fixture.folder.path() / "Strings" / "fr.json", "[\"Accès refusé\"]");
    VelmorTest::CoreLogCapture log;
    const auto tables = LocalisedTextTables::load(fixture.folder.path(), LocalisedTextTables::languagesFor("fr"));
    EXPECT_EQ(tables.lookup("ACCESS_DENIED"), "Access denied");
    ASSERT_EQ(log.onChannel("LocalisedString").size(), 1u);
    EXPECT_EQ(log.onChannel("LocalisedString").front().level, "WARN");
}

// The process's own lookup is read once: each of these tests is the first
// lookup of its process (CTest runs every test in a process of its own).

TEST(LocalisedStringTest, EightThreadsLookUpDuringTheFirstLoad)
{
    LocalisedFixtureTables fixture;
    ::setenv("VELMOR_RESOURCE_DIR", fixture.folder.str().c_str(), 1);
    ::setenv("LANGUAGE", "fr", 1);
    std::vector<std::string> answers(8);
    std::vector<std::thread> threads;
    for (auto& answer : answers)
        threads.emplace_back([&answer] { answer = LocalisedString::ACCESS_DENIED(); });
    for (auto& thread : threads)
        thread.join();
    for (const auto& answer : answers)
        EXPECT_EQ(answer, "Accès refusé");

    EXPECT_EQ(LocalisedString::UNKNOWN_ERROR(), "Something went wrong");
    EXPECT_EQ(LocalisedString::editableDocument_node_changed("Plan.docx"), "Plan.docx a changé");
    EXPECT_EQ(LocalisedString::channelAction_copy_Progress("a.txt", "Projets"), "Copie de a.txt vers Projets");
    EXPECT_EQ(LocalisedString::channelAction_delete_Name_File(), "Supprimer le fichier");
    EXPECT_EQ(LocalisedString::channelAction_delete_Name_Folder(), "channelAction_delete_Name.Folder");
    EXPECT_THROW(LocalisedString::editableDocument_node_lost_access("Plan.docx"), fmt::format_error);
}

TEST(LocalisedStringTest, WithoutTablesEveryKeyComesBack)
{
    VelmorTest::TempDir empty;
    ::setenv("VELMOR_RESOURCE_DIR", empty.str().c_str(), 1);
    EXPECT_EQ(LocalisedString::DEVICE_DISABLED(), "DEVICE_DISABLED");
    EXPECT_EQ(LocalisedString::ERROR_(), "ERROR_");
    EXPECT_EQ(LocalisedString::channelAction_copy_Progress("a", "b"), "channelAction_copy_Progress");
    EXPECT_EQ(LocalisedString::channelAction_delete_Progress("a"), "channelAction_delete_Progress");
}

// Every key of the program, as the one key list names it, with the number
// of arguments its formatting accessor takes.
std::vector<std::pair<std::string, int>> programKeys()
{
    std::vector<std::pair<std::string, int>> keys;
#define VELMOR_TEST_COLLECT_KEY(name, key, placeholders) keys.emplace_back(key, placeholders);
    VELMOR_LOCALISED_KEYS(VELMOR_TEST_COLLECT_KEY)
#undef VELMOR_TEST_COLLECT_KEY
    keys.emplace_back("ios.keychain.error", 0);
    // The dialog buttons the core names, "ios.continue" among them for its
    // certificate prompt.
    for (const char* button : {"ios.ok", "ios.cancel", "ios.yes", "ios.no", "ios.continue"}) {
        keys.emplace_back(button, 0);
    }
    // The desktop interface's alerts about one item.
    for (const char* alert : {"osx.bundle.warning.title", "osx.bundle.warning.message", "kvq.notsynced.warning.title",
                              "kvq.notsynced.warning.message", "osx.not.writeable.title",
                              "osx.openin.noapplication.title", "osx.openin.refused.title"}) {
        keys.emplace_back(alert, 0);
    }
    keys.emplace_back("osx.not.writeable.text", 1);
    keys.emplace_back("osx.openin.noapplication.message", 1);
    keys.emplace_back("osx.openin.refused.message", 1);
    return keys;
}

TEST(LocalisedStringTest, TheShippedEnglishTableHasATextForEveryKeyAndNoOtherKeys)
{
    VelmorTest::useShippedResources();
    const auto keys = programKeys();
    std::set<std::string> known;
    for (const auto& [key, placeholders] : keys) {
        known.insert(key);
        const std::string text = LocalisedString::localised(key);
        EXPECT_NE(text, key);
        EXPECT_FALSE(text.empty()) << key;
        // A formatting text uses each argument it is given.
        if (placeholders == 1) {
            EXPECT_NE(fmt::format(fmt::runtime(text), "ARG0").find("ARG0"), std::string::npos) << key;
        }
        if (placeholders == 2) {
            const std::string formatted = fmt::format(fmt::runtime(text), "ARG0", "ARG1");
            EXPECT_NE(formatted.find("ARG0"), std::string::npos) << key;
            EXPECT_NE(formatted.find("ARG1"), std::string::npos) << key;
        }
    }
    EXPECT_EQ(keys.size(), known.size());
    const auto table = nlohmann::json::parse(
        VelmorTest::readFile(VelmorTest::sourceDir() + "/OSX/VelmorDocsOSX/VelmorDocsOSX/Resources/Strings/en.json"));
    for (const auto& [key, text] : table.items()) {
        // The desktop interface's families ("osx.", "kvq.") are checked
        // against its sources by its own test, both ways.
        if (key.rfind("osx.", 0) == 0 || key.rfind("kvq.", 0) == 0)
            continue;
        EXPECT_TRUE(known.count(key)) << "unknown key " << key;
    }
}

} // namespace
