// The user directory end to end: user lists taken from the loopback
// server's user search after a real login, narrowed locally or through a new
// search, and the directory record searched without the server.

#include "Keldar/Server/UserList.h"
#include "Keldar/ServerModelImpl/DeviceUserController.h"
#include "Keldar/ServerModelImpl/UserDatabase.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/BrowseLoopbackTestSupport.h"
#include "Ostrum/EventBus.h"
#include "Ostrum/HasEventHandlers.h"
#include "TestSupport/Loopback/UserDirectoryModel.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <future>

using namespace std::chrono_literals;

namespace {

using namespace VelmorTest;

// A null item is written as "<null>" instead of being dereferenced, so a missing row shows up as a
// readable mismatch in the compared names.
std::vector<std::string> namesOf(const std::vector<ServerModel::UserOrGroupPtr>& items)
{
    std::vector<std::string> names;
    for (const auto& item : items) {
        names.push_back(item ? item->getName() : "<null>");
    }
    return names;
}

// Reads the list through its section and row accessors. A flat list works too, because it reports
// itself as one section.
std::vector<std::string> namesOf(const UserListPtr& list)
{
    std::vector<std::string> names;
    for (int section = 0; section < list->getNumberOfSections(); ++section) {
        for (int row = 0; row < list->getNumberOfRowsInSection(section); ++row) {
            const auto item = list->getItem(section, row);
            names.push_back(item ? item->getName() : "<null>");
        }
    }
    return names;
}

// Each test fills `directory` first and then calls start(), so the content is in place before the
// login and before the first search.
class UserDirectoryLoopbackTest : public LoggedInLoopbackTest {
protected:
    // The assertion inside this helper only returns from the helper. Callers therefore wrap
    // start() in ASSERT_NO_FATAL_FAILURE again, which is what stops the test itself.
    void start() { ASSERT_NO_FATAL_FAILURE(loginAndOpenStore()); }

    ServerModel::DeviceUserControllerPtr users() const { return session->getDeviceUserController(); }

    // Waits for the list's reply.
    bool arrived(const UserListPtr& list) const
    {
        // A null list yields false before the lambda can dereference it. The main loop is pumped
        // while waiting rather than blocked.
        return list && pumpMainLoopUntil([&] { return !list->isWaitingForData(); }, 30s);
    }

    // The count is cumulative and includes searches made earlier in the test, so callers take it
    // before a step and compare the difference.
    std::size_t searches() const { return requestsTo("POST", UserDirectoryModel::SearchPath).size(); }

    // Built from the inherited server and model, which exist by then because base classes are
    // constructed first.
    UserDirectoryModel directory{server, model};
};

} // namespace

TEST_F(UserDirectoryLoopbackTest, TheWholeDirectoryIsReadBySectionsInTitleOrder)
{
    // The sections are supplied out of order, so Alpha, Mu, Zeta below cannot simply be the order
    // of the input. Inside Alpha, Anna stands before Abel and must stay there: titles are sorted,
    // rows are not.
    directory.setSections({
        {"Zeta", {UserDirectoryModel::entry(1, "Zoe Zimmer", "zoe@corp.test")}},
        {"Alpha", {UserDirectoryModel::entry(2, "Anna Alder", "anna@corp.test"),
                   UserDirectoryModel::entry(3, "Abel Arndt", "abel@corp.test")}},
        {"Mu", {UserDirectoryModel::entry(4, "Mia Moser", "mia@corp.test")}},
    });
    ASSERT_NO_FATAL_FAILURE(start());

    const UserListPtr all = users()->getAllUsers();
    ASSERT_TRUE(all);
    // The list is handed out before its reply is in. Both observers are attached at this stage,
    // ahead of any waiting, so that neither misses the one update.
    EXPECT_TRUE(all->isWaitingForData());
    std::atomic<int> announced{0};
    std::atomic<int> signalled{0};
    HasEventHandlers handlers;
    // The subscription names both the event type and this list object, so it is tied to updates of
    // this list.
    EventBus::sharedInstance().subscribe([&](const EventPtr&) { ++announced; }, handlers.nextHandlerId(),
                                         typeid(UserListUpdated), *all);
    all->listUpdated.connect([&] { ++signalled; });

    ASSERT_TRUE(arrived(all));
    // Waited for separately, since the list can stop waiting for data before the bus has delivered
    // its event. Exactly one event and one signal are expected for one reply.
    EXPECT_TRUE(pumpMainLoopUntil([&] { return announced.load() == 1; }));
    EXPECT_EQ(signalled.load(), 1);
    handlers.unsubscribeAll();

    EXPECT_TRUE(all->isSectioned());
    EXPECT_EQ(all->getSectionTitles(), (std::vector<std::string>{"Alpha", "Mu", "Zeta"}));
    EXPECT_EQ(all->getNumberOfSections(), 3);
    const struct {
        int section;
        // Valid sections are 0 to 2. Both 3 and -1 lie just outside and must give an empty title
        // and no rows instead of failing.
        std::string title;
        int rows;
    } sections[] = {{0, "Alpha", 2}, {1, "Mu", 1}, {2, "Zeta", 1}, {3, "", 0}, {-1, "", 0}};
    for (const auto& c : sections) {
        EXPECT_EQ(all->getTitleForSection(c.section), c.title) << c.section;
        EXPECT_EQ(all->getNumberOfRowsInSection(c.section), c.rows) << c.section;
    }
    EXPECT_EQ(all->getNumberOfRowsInSection("Mu"), 1);
    EXPECT_EQ(all->getNumberOfRowsInSection("Nu"), 0);

    const struct {
        std::string indexTitle;
        // The expected values follow a prefix match: "M" finds Mu at 1 and "Al" finds Alpha at 0,
        // while "Q" starts no title and gives -1. The empty text is a prefix of anything, so it
        // lands on the first section.
        int section;
    } indexTitles[] = {{"M", 1}, {"Q", -1}, {"Al", 0}, {"Zeta", 2}, {"", 0}};
    for (const auto& c : indexTitles) {
        EXPECT_EQ(all->getSectionIndexForIndexTitle(c.indexTitle), c.section) << c.indexTitle;
    }

    ASSERT_TRUE(all->getItem(0, 1));
    EXPECT_EQ(all->getItem(0, 1)->getName(), "Abel Arndt");
    EXPECT_NE(all->getItem(0, 1), all->getItem(0, 1)); // a new item each time
    // Alpha has two rows, so row 2 is the first one past its end. A bad row or a bad section gives
    // a null item.
    for (const auto& [section, row] : std::vector<std::pair<int, int>>{{0, -1}, {0, 2}, {3, 0}, {-1, 0}}) {
        EXPECT_FALSE(all->getItem(section, row)) << section << "," << row;
    }

    // Every row once per section, in section order.
    EXPECT_EQ(namesOf(all->getFlattenedList()),
              (std::vector<std::string>{"Anna Alder", "Abel Arndt", "Mia Moser", "Zoe Zimmer"}));
}

TEST_F(UserDirectoryLoopbackTest, FilteringTheCompleteDirectoryStaysLocal)
{
    // The entries differ in where "ann" occurs: at the start of Ann Lee's name, only in the
    // address of Arlo Fox (b-ann-erdesk), and in the middle of scanner.annex. Sam Ode has it
    // nowhere.
    directory.setSections({
        {"A", {UserDirectoryModel::entry(1, "Ann Lee", "ann@corp.test"),
               UserDirectoryModel::entry(2, "Arlo Fox", "bannerdesk@corp.test")}},
        {"S", {UserDirectoryModel::entry(3, "scanner.annex", "scan@corp.test"),
               UserDirectoryModel::entry(4, "Sam Ode", "sam@corp.test")}},
    });
    ASSERT_NO_FATAL_FAILURE(start());
    const UserListPtr all = users()->getAllUsers();
    ASSERT_TRUE(arrived(all));
    // Taken after the full list has arrived, so its own search is already counted and any increase
    // would come from the filters.
    const std::size_t before = searches();

    const UserListPtr ann = all->getFilteredList("ANN");
    ASSERT_TRUE(ann);
    // A local filter has its result at once, so there is no reply to wait for.
    EXPECT_FALSE(ann->isWaitingForData());
    EXPECT_FALSE(ann->isSectioned());
    EXPECT_EQ(namesOf(ann->getFlatList()), (std::vector<std::string>{"Ann Lee", "Arlo Fox", "scanner.annex"}));
    // "*" selects all four entries, whereas an empty filter on the next line selects nothing
    // rather than everything.
    EXPECT_EQ(namesOf(all->getFilteredList("*")->getFlatList()).size(), 4u);
    EXPECT_TRUE(all->getFilteredList("")->isFlatListEmpty());
    EXPECT_EQ(searches(), before);
}

TEST_F(UserDirectoryLoopbackTest, ASearchListNarrowsLocallyAndAsksTheServerOtherwise)
{
    directory.setSections({
        {"J", {UserDirectoryModel::entry(1, "Jon Berg", "jon@corp.test"),
               UserDirectoryModel::entry(2, "Jo Marsh", "jo@corp.test"),
               UserDirectoryModel::entry(3, "Majora Kell", "mk@corp.test")}},
    });
    // Makes the search replies carry sections, so that the flat result below is the list's own
    // doing.
    directory.setSectionsInSearchAnswers(true);
    ASSERT_NO_FATAL_FAILURE(start());

    const UserListPtr jo = users()->getUserList("jo", false);
    ASSERT_TRUE(arrived(jo));
    // A filtered reply is flat even when it carries sections.
    EXPECT_FALSE(jo->isSectioned());
    // A flat list presents itself as a single untitled section.
    EXPECT_EQ(jo->getNumberOfSections(), 1);
    EXPECT_EQ(jo->getTitleForSection(0), "");
    // Majora Kell belongs here because "jo" is matched inside the name as well (Ma-jo-ra).
    EXPECT_EQ(namesOf(jo), (std::vector<std::string>{"Jon Berg", "Jo Marsh", "Majora Kell"}));
    EXPECT_EQ(jo->getItem(7, 1), jo->getFlatList()[1]); // the section is ignored, the row shared
    EXPECT_EQ(jo->getFlattenedList(), jo);

    const std::size_t before = searches();
    // Whatever matches "jon" also matches "jo", so the rows already held are enough and no search
    // is sent.
    const UserListPtr jon = jo->getFilteredList("jon");
    ASSERT_TRUE(jon);
    EXPECT_FALSE(jon->isWaitingForData());
    EXPECT_EQ(namesOf(jon->getFlatList()), (std::vector<std::string>{"Jon Berg"}));
    EXPECT_EQ(searches(), before);

    // "jo" is wider than "jon", whose list has already lost Jo Marsh. "ajo" could only match rows
    // that "jo" matched, yet it does not begin with "jo", and the list asks the server for it too.
    for (const auto& [from, text] : std::vector<std::pair<UserListPtr, std::string>>{{jon, "jo"}, {jo, "ajo"}}) {
        const std::size_t sent = searches();
        const UserListPtr asked = from->getFilteredList(text);
        ASSERT_TRUE(asked) << text;
        EXPECT_TRUE(asked->isWaitingForData()) << text;
        ASSERT_TRUE(arrived(asked)) << text;
        const auto posts = requestsTo("POST", UserDirectoryModel::SearchPath);
        ASSERT_EQ(posts.size(), sent + 1) << text;
        const nlohmann::json body = nlohmann::json::parse(posts.back().body);
        EXPECT_EQ(body.value("searchTerm", ""), text);
        // The default is true, so a body without the field fails here: getAll must be present and
        // false.
        EXPECT_FALSE(body.value("getAll", true));
    }
}

TEST_F(UserDirectoryLoopbackTest, ADirectoryTooLargeToReturnAsksTheServerForEveryFilter)
{
    directory.setSections({{"K", {UserDirectoryModel::entry(1, "Kim Ros", "kim@corp.test")}}});
    // With this set, the reply to the full listing brings no rows, although the directory does
    // hold Kim Ros.
    directory.setTooManyToReturnAll(true);
    ASSERT_NO_FATAL_FAILURE(start());
    const UserListPtr all = users()->getAllUsers();
    ASSERT_TRUE(arrived(all));

    EXPECT_TRUE(all->isTooManyToReturnAll());
    EXPECT_FALSE(all->isSectioned());
    EXPECT_EQ(all->getNumberOfSections(), 1);
    EXPECT_EQ(all->getNumberOfRowsInSection(0), 0);

    const std::size_t before = searches();
    const UserListPtr kim = all->getFilteredList("kim");
    ASSERT_TRUE(arrived(kim));
    // Unlike the complete directory, this list has no rows to filter, so the filter costs one
    // search.
    EXPECT_EQ(searches(), before + 1);
    EXPECT_EQ(namesOf(kim->getFlatList()), (std::vector<std::string>{"Kim Ros"}));
}

TEST_F(UserDirectoryLoopbackTest, TheDirectoryRecordIsSearchedWithoutTheServer)
{
    // "ada" occurs in a different field for each of the first three users: first name Ada, last
    // name Adams, and the mail domain ADA. Dee Ng has it nowhere.
    directory.setUserDatabase(R"({"users": [
        {"id": 1, "firstname": "Ada", "lastname": "Stone", "username": "astone", "email": "ada@corp.test"},
        {"id": 2, "firstname": "Ben", "lastname": "Adams", "username": "badams", "email": "ben@corp.test"},
        {"id": 3, "firstname": "Cy", "lastname": "Reed", "username": "creed", "email": "cy@ADA.test"},
        {"id": 4, "firstname": "Dee", "lastname": "Ng", "username": "dng", "email": "dee@corp.test"}],
      "groups": [
        {"id": 10, "domain": "emea", "name": "legal", "users": [2, 3]},
        {"id": 11, "domain": "", "name": "Contractors", "users": [4]},
        {"id": 12, "domain": "apac", "name": "Legal Ops", "users": [1]}]})");
    ASSERT_NO_FATAL_FAILURE(start());

    // The reply is handled on a worker thread.
    std::promise<ServerModel::UserDatabasePtr> delivered;
    std::future<ServerModel::UserDatabasePtr> database = delivered.get_future();
    // The callback writes to a local promise, which can be set only once; a second delivery would
    // throw.
    users()->getUserDatabase([&](const ServerModel::UserDatabasePtr& record) { delivered.set_value(record); },
                             [](const RequestPtr&) {}, RequestPriority::Normal, true);
    // A zero wait only polls the future, so the main loop keeps turning. Once it is ready, get()
    // returns without blocking.
    ASSERT_TRUE(pumpMainLoopUntil(
        [&] { return database.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 30s));
    const auto db = database.get();
    ASSERT_TRUE(db);

    // Generic, so it reads the ids of found users and of found groups alike.
    const auto ids = [](const auto& users) {
        std::vector<std::int64_t> found;
        for (const auto& user : users) {
            found.push_back(user->getId());
        }
        return found;
    };
    // A maximum of 0 means no limit. With "ada" in emea\legal, members 2 and 3 both match and a
    // maximum of 1 keeps 2. Group names ignore case but need their domain: "Legal" alone finds
    // nobody, while "contractors" works because that group has no domain.
    const struct {
        std::string text;
        std::string group;
        std::size_t maximum;
        std::vector<std::int64_t> expected;
    } cases[] = {
        {"ADA", "", 0, {1, 2, 3}},  {"ada", "", 2, {1, 2}}, {"", "", 0, {1, 2, 3, 4}},
        {"", "EMEA\\Legal", 0, {2, 3}}, {"ada", "emea\\legal", 1, {2}}, {"", "Legal", 0, {}},
        {"", "contractors", 0, {4}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ids(db->searchUsers(c.text, c.group, c.maximum)), c.expected) << c.text << " " << c.group;
    }

    EXPECT_EQ(db->findUsersInGroup("EMEA\\Legal"), (std::vector<std::int64_t>{2, 3}));
    EXPECT_TRUE(db->findUsersInGroup("Legal").empty());
    EXPECT_EQ(db->findUsersInGroup("Contractors"), (std::vector<std::int64_t>{4}));
    // Group search looks for part of a name, unlike the exact lookup above: "LEGAL" finds both
    // legal and Legal Ops, and a maximum of 1 keeps the first.
    EXPECT_EQ(ids(db->searchGroups("LEGAL", 0)), (std::vector<std::int64_t>{10, 12}));
    EXPECT_EQ(ids(db->searchGroups("legal", 1)), (std::vector<std::int64_t>{10}));
}
