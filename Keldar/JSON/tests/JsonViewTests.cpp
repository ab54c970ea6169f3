// Views of nested objects stay safe to use after their parent is dropped and
// after their member is replaced (run under AddressSanitizer to see it).

#include "Keldar/JSON/JsonBackedModelObject.h"
#include "Keldar/JSON/JsonWrapper.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

namespace {

JsonWrapperPtr document()
{
    return JsonWrapper::make(R"({"config": {"name": "old", "inner": {"depth": 2}}, "other": 1})");
}

TEST(JsonViewTest, ViewKeepsTheDocumentAlive)
{
    auto record = boost::make_shared<JsonBackedModelObject>(document());
    JsonWrapperPtr view = record->getSubObject("config");
    record.reset();
    EXPECT_EQ(view->getString("name"), "old");
    view->setString("name", "still fine");
    EXPECT_EQ(view->getString("name"), "still fine");
}

TEST(JsonViewTest, ReplacedMemberStaysWithItsViews)
{
    auto doc = document();
    JsonWrapperPtr view = doc->getSubObject("config");
    JsonWrapperPtr inner = view->getSubObject("inner");
    view->setString("name", "changed before");
    EXPECT_NE(doc->toString().find("changed before"), std::string::npos);

    doc->setSubObject("config", JsonWrapper::make(R"({"name": "new"})"));

    EXPECT_EQ(view->getString("name"), "changed before");
    EXPECT_EQ(inner->getInt64_t("depth"), 2);
    view->setString("name", "after");
    EXPECT_EQ(doc->getSubObject("config")->getString("name"), "new");
}

TEST(JsonViewTest, EveryWayOfReplacingAMemberDetachesIt)
{
    using Replace = void (*)(JsonWrapper&);
    const std::vector<std::pair<const char*, Replace>> replacements{
        {"removeKey", [](JsonWrapper& d) { d.removeKey("config"); }},
        {"setString", [](JsonWrapper& d) { d.setString("config", "text"); }},
        {"setBool", [](JsonWrapper& d) { d.setBool("config", true); }},
        {"setInt64_t", [](JsonWrapper& d) { d.setInt64_t("config", 1); }},
        {"setDouble", [](JsonWrapper& d) { d.setDouble("config", 1.5); }},
        {"setArrayOfObjects", [](JsonWrapper& d) { d.setArrayOfObjects("config", {}); }},
        {"setSubObject(empty)", [](JsonWrapper& d) { d.setSubObject("config", JsonWrapperPtr()); }},
    };
    for (const auto& [name, replace] : replacements) {
        SCOPED_TRACE(name);
        auto doc = document();
        JsonWrapperPtr inner = doc->getSubObject("config")->getSubObject("inner");
        replace(*doc);
        EXPECT_EQ(inner->getInt64_t("depth"), 2);
        inner->setInt64_t("depth", 3);
        EXPECT_EQ(inner->getInt64_t("depth"), 3);
    }
}

TEST(JsonViewTest, ViewOfAReplacedInnerMemberSurvivesLaterReplacements)
{
    auto doc = document();
    JsonWrapperPtr config = doc->getSubObject("config");
    JsonWrapperPtr inner = config->getSubObject("inner");
    doc->removeKey("config");                           // detaches config with inner in it
    config->setSubObject("inner", JsonWrapper::make()); // detaches inner from the detached config
    config.reset();
    EXPECT_EQ(inner->getInt64_t("depth"), 2);
}

TEST(JsonViewTest, ReloadedDocumentLeavesViewsOnTheOldObject)
{
    VelmorTest::TempDir dir;
    JsonWrapper::make(R"({"config": {"name": "from file"}})")->save(dir / "doc.json", Zyr::Crypto::Unencrypted);

    auto doc = document();
    JsonWrapperPtr view = doc->getSubObject("config");
    ASSERT_TRUE(doc->load(dir / "doc.json", Zyr::Crypto::Unencrypted));
    EXPECT_EQ(view->getString("name"), "old");
    EXPECT_EQ(doc->getSubObject("config")->getString("name"), "from file");
}

TEST(JsonViewTest, ManyViewsOfOneMember)
{
    auto doc = document();
    std::vector<JsonWrapperPtr> views;
    for (int i = 0; i < 3; ++i)
        views.push_back(doc->getSubObject("config"));
    views[0]->setString("name", "shared");
    doc->removeKey("config");
    views.erase(views.begin());
    for (const auto& view : views)
        EXPECT_EQ(view->getString("name"), "shared");
}

TEST(JsonViewTest, ReplacingTheWholeObjectLeavesViewsOnTheOldMembers)
{
    auto record = boost::make_shared<JsonBackedModelObject>(document());
    JsonWrapperPtr config = record->getSubObject("config");
    JsonWrapperPtr inner = config->getSubObject("inner");

    record->replaceObject(JsonObject{{"config", JsonObject{{"name", "replaced"}}}});

    EXPECT_EQ(config->getString("name"), "old");
    EXPECT_EQ(inner->getInt64_t("depth"), 2);
    config->setString("name", "only in the old one");
    EXPECT_EQ(record->getSubObject("config")->getString("name"), "replaced");
    EXPECT_FALSE(record->hasKey("other"));
}

} // namespace
