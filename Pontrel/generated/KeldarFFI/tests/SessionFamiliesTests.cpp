// The session and request families across the C interface: every server
// call's twin only builds its request against the loopback server, the user
// directory fetched from the loopback server is searched with a 32-bit
// maximum, the session's policy crosses as a box, the user list's
// constructors and the request catalogue's overloads keep their digits, and a
// body set across the interface is the one the request streams out.

#include "Pontrel/generated/KeldarFFI/tests/InterfaceTestSupport.h"
#include "Pontrel/generated/KeldarFFI/tests/LoopbackSessionTest.h"
#include "Pontrel/generated/KeldarFFI/tests/ServerCallTwins.h"

#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeSource/BrowseSource.h"
#include "Keldar/Generated/ServerModel/UserOrGroup.h"
#include "Keldar/Generated/ServerModel/tests/ServerModelInventory.h"
#include "Keldar/Security/InputStream.h"
#include "Keldar/Server/Request.h"
#include "Keldar/Server/UserList.h"
#include "Keldar/ServerModelImpl/SecurityPolicy.h"
#include "Keldar/ServerModelImpl/UserDatabase.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/BrowseLoopbackTestSupport.h"
#include "TestSupport/Loopback/LoopbackServer.h"
#include "TestSupport/Loopback/UserDirectoryModel.h"
#include "TestSupport/MainLoopHelpers.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <climits>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace ffi = KeldarFFI;
using KeldarFFITest::taken;

namespace {

// Success and failure get different ids, so the id stored with a delivery tells which outcome
// arrived.
constexpr CallbackId directoryId = KeldarFFITest::firstId + 20;
constexpr CallbackId directoryFailedId = KeldarFFITest::firstId + 21;

using SessionInterfaceTest = KeldarFFITest::LoopbackSessionTest;

// Logged in to the loopback device API, with its user directory.
class UserDirectoryInterfaceTest : public VelmorTest::LoggedInLoopbackTest {
protected:
    // The recording entry is installed before the test body runs, so every delivery a test causes
    // lands in the shared deliveries list.
    UserDirectoryInterfaceTest() { CallbackHelper_setFunctionPointer1(&KeldarFFITest::recordingEntry); }
    // Runs as well when an ASSERT has ended the test early; the pointer is still null if the login
    // failed before the box was made.
    ~UserDirectoryInterfaceTest() override { ffi::Server_delete(serverBox); }

    // Initialised from the base fixture's server and model, which are complete before the members
    // of this class are built.
    VelmorTest::UserDirectoryModel directory{server, model};
    SomePtr* serverBox = nullptr;
};

// Takes over the vector: it is deleted here after its ids are read, so a caller passes the result
// of a search straight in and must not touch it again. The ids keep the order of the vector, which
// lets the tests compare the order of matches too.
std::vector<long long> userIds(ffi::Vector_UserDTOPtr* users)
{
    std::vector<long long> ids;
    for (int i = 0; i < ffi::Vector_UserDTOPtr_size(users); ++i) {
        // Each at hands out a box that is released separately from the vector, hence the delete
        // inside the loop.
        SomePtr* user = ffi::Vector_UserDTOPtr_at(users, i);
        ids.push_back(ffi::UserDTOBase_getId(user));
        ffi::UserDTOBase_delete(user);
    }
    ffi::Vector_UserDTOPtr_delete(users);
    return ids;
}

} // namespace

TEST_F(SessionInterfaceTest, EveryTwinBuildsTheRequestOfItsOperationAndSendsNothing)
{
    // Keyed by controller and operation. Two rows with the same key would collapse into one entry
    // and show up as a smaller size in the comparison below. The values point at the rows of the
    // table instead of copying them, so the table has to outlive the map.
    std::map<std::pair<std::string, std::string>, const KeldarFFITest::ServerCallTwin*> twins;
    for (const auto& row : KeldarFFITest::serverCallTwins()) {
        twins[{row.controller, row.operation}] = &row;
    }
    const auto& endpoints = VelmorTest::serverModelEndpoints();
    // Fixes the inventory at 32 operations, so an empty or shortened inventory cannot pass by
    // giving the loop nothing to do. Adding or removing an operation means changing this number.
    ASSERT_EQ(endpoints.size(), 32u);
    EXPECT_EQ(twins.size(), endpoints.size());

    for (const VelmorTest::EndpointEntry& entry : endpoints) {
        // The exported name is put together from the entry: controller DeviceLoginController with
        // operation getServerVersion gives DeviceLoginControllerBase_getServerVersion.
        const std::string name = entry.controller + "Base_" + entry.operation;
        SCOPED_TRACE(name);
        // The call and its twin are both exported.
        EXPECT_NE(dlsym(RTLD_DEFAULT, name.c_str()), nullptr);
        const auto found = twins.find({entry.controller, entry.operation});
        ASSERT_NE(found, twins.end());
        // The twin's name comes from the table and not from a rule, so a row with a misspelt name
        // fails here although its function pointer still links.
        EXPECT_NE(dlsym(RTLD_DEFAULT, found->second->twin), nullptr);

        // The core builds the same operation directly, and its URL is the yardstick for the
        // request that came across the interface.
        const RequestPtr expected = entry.build(session);
        ASSERT_TRUE(expected);
        SomePtr* request = found->second->makeRequest(session);
        ASSERT_NE(request, nullptr);
        EXPECT_EQ(taken(ffi::Request_getUrl(request)), expected->getUrl());
        // rfind with position 0 can match nowhere but at the start, so a result of 0 means the URL
        // begins with the loopback server's address. An absent text becomes the empty one and does
        // not pass.
        EXPECT_EQ(taken(ffi::Request_getUrl(request)).value_or("").rfind(server.url(), 0), 0u);
        EXPECT_EQ(ffi::Request_getStatus(request), static_cast<int>(Request::newRequest));
        ffi::Request_delete(request);
    }
    // The queues are emptied before the server's list is read; a request that was still waiting in
    // a queue would otherwise go unnoticed.
    ASSERT_TRUE(VelmorTest::drainNamedQueues());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(UserDirectoryInterfaceTest, ANegativeMaximumStopsAtTheFirstMatchAndZeroFindsEvery)
{
    // The data gives "ada" one hit of each kind: user 1 by first name, user 2 by last name, user 3
    // by the NADA in the e-mail address, which also shows that case is ignored. User 4 matches in
    // no field. Belonging to the group Adaptors does not make user 4 a match either. Both group
    // names contain "ada".
    directory.setUserDatabase(R"({"users": [
        {"id": 1, "firstname": "Adaline", "lastname": "Okafor", "username": "aokafor", "email": "a.okafor@firm.test"},
        {"id": 2, "firstname": "Piet", "lastname": "Adamczyk", "username": "padamczyk", "email": "piet@firm.test"},
        {"id": 3, "firstname": "Rui", "lastname": "Santos", "username": "rsantos", "email": "rui@NADA.test"},
        {"id": 4, "firstname": "Lena", "lastname": "Berg", "username": "lberg", "email": "lena@firm.test"}],
      "groups": [
        {"id": 10, "domain": "emea", "name": "adalab", "users": [2, 3]},
        {"id": 11, "domain": "", "name": "Adaptors", "users": [4]}]})");
    ASSERT_NO_FATAL_FAILURE(loginAndOpenStore());

    // The directory as the bridge fetches it: through the session's user
    // controller, delivered to the success id.
    serverBox = KeldarFFITest::boxOf<Server>(boost::shared_ptr<Server>(session));
    SomePtr* users = ffi::Server_getDeviceUserController(serverBox);
    ASSERT_NE(users, nullptr);
    SomePtr* request = ffi::DeviceUserControllerBase_getUserDatabase(users, directoryId, directoryFailedId,
                                                                     static_cast<int>(RequestPriority::Normal), true);
    // The request and controller boxes are released while the fetch may still be running. The
    // delivery awaited below has to arrive all the same, so neither box needs to be held for the
    // callback.
    ffi::Request_delete(request);
    ffi::DeviceUserController_delete(users);
    // The wait ends at the first delivery of either kind, so a failure is reported by the id check
    // below and does not use up the 30 seconds.
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([] { return KeldarFFITest::deliveryCount() >= 1; },
                                              std::chrono::seconds(30)));
    // A borrowed pointer: the entry in deliveries keeps the box. It is not deleted here, and it is
    // valid just as long as that entry stays in the list.
    SomePtr* database = nullptr;
    {
        // Guards the list against the recording entry while it is read. The inner block releases
        // the lock before the searches start.
        std::lock_guard<std::mutex> lock(KeldarFFITest::deliveriesMutex);
        ASSERT_EQ(KeldarFFITest::deliveries.size(), 1u);
        ASSERT_EQ(KeldarFFITest::deliveries[0].id, directoryId);
        database = KeldarFFITest::deliveries[0].box.get();
    }

    // Zero sets no limit and a positive maximum cuts the list, so 2 gives users 1 and 2 of the
    // three matches. Every negative value stops at the first match, whatever its size: -7 gives
    // the same as -1. INT_MIN is included because it has no positive counterpart in 32 bits, so
    // code that negated the maximum would break on it.
    const struct {
        int maximum;
        std::vector<long long> users;
    } cases[] = {{-1, {1}}, {0, {1, 2, 3}}, {2, {1, 2}}, {-7, {1}}, {INT_MIN, {1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maximum);
        EXPECT_EQ(userIds(ffi::UserDatabase_searchUsers(database, "ada", "", c.maximum)), c.users);
    }
    // With an empty search text the group alone selects, written as domain, one backslash and
    // name. The group adalab holds users 2 and 3, and the maximum of -1 stops after user 2.
    EXPECT_EQ(userIds(ffi::UserDatabase_searchUsers(database, "", "emea\\adalab", -1)), (std::vector<long long>{2}));

    // The same rule for groups: "ADA" matches adalab and Adaptors, so 0 gives two, while -1 and 1
    // give one each.
    const struct {
        int maximum;
        int groups;
    } groupCases[] = {{-1, 1}, {0, 2}, {1, 1}};
    for (const auto& c : groupCases) {
        SCOPED_TRACE(c.maximum);
        ffi::Vector_GroupDTOPtr* groups = ffi::UserDatabase_searchGroups(database, "ADA", c.maximum);
        EXPECT_EQ(ffi::Vector_GroupDTOPtr_size(groups), c.groups);
        ffi::Vector_GroupDTOPtr_delete(groups);
    }
}

TEST_F(SessionInterfaceTest, TheSessionsPolicyAndANodesPolicyCrossAsBoxesOnTheCoresObjects)
{
    SomePtr* serverBox = KeldarFFITest::boxOf<Server>(boost::shared_ptr<Server>(session));
    SomePtr* policy = ffi::Server_getSecurityPolicy(serverBox);
    ASSERT_NE(policy, nullptr);
    const SecurityPolicyConstPtr held = session->getSecurityPolicy();
    // Both sides are compared as JsonWrapper addresses, so this holds when the box refers to the
    // session's own policy object and fails for a copy with equal contents.
    EXPECT_EQ(KeldarFFITest::objectIn<JsonWrapper>(policy).get(), static_cast<const JsonWrapper*>(held.get()));
    EXPECT_TRUE(ffi::SecurityPolicy_isServerPolicy(policy));

    // The policy for a node is the core's own answer for it, combined from
    // the session's policy at the time of the call.
    SomePtr* node = KeldarFFITest::boxOf(boost::make_shared<Node>(BrowseSource::getBrowseRootID()));
    // The setters work on the object shared with the session. One permission is set to true and
    // the other to false, so a node policy that answered the same for both would be caught.
    ffi::SecurityPolicyBase_setAllowLinks(policy, true);
    ffi::SecurityPolicyBase_setAllowDeleteAction(policy, false);
    SomePtr* nodePolicy = ffi::SecurityPolicy_getNodePolicy(policy, node);
    ASSERT_NE(nodePolicy, nullptr);
    EXPECT_TRUE(ffi::NodePolicy_getAllowLinks(nodePolicy));
    EXPECT_FALSE(ffi::NodePolicy_getAllowDeleteAction(nodePolicy));
    ffi::SecurityPolicyBase_setAllowLinks(policy, false);
    // Read through the core's pointer after a write through the box, which shows the write reached
    // the session's policy.
    EXPECT_FALSE(held->getAllowLinks());
    // A second node policy is asked for after the change. It answers false while the one made
    // earlier still answers true, so a node policy is a snapshot and a holder must ask again to
    // see later changes.
    SomePtr* narrowed = ffi::SecurityPolicy_getNodePolicy(policy, node);
    EXPECT_FALSE(ffi::NodePolicy_getAllowLinks(narrowed));
    EXPECT_TRUE(ffi::NodePolicy_getAllowLinks(nodePolicy));

    // The session's name and address cross as copies.
    EXPECT_EQ(taken(ffi::Server_getUrl(serverBox)), session->getUrl());
    SomePtr* address = ffi::Server_getAddress(serverBox);
    EXPECT_EQ(taken(ffi::ServerAddress_getHostName(address)), session->getAddress()->getHostName());
    EXPECT_EQ(ffi::ServerAddress_getPortNumber(address), session->getAddress()->getPortNumber());

    // The boxes hold objects of several classes, yet one delete function releases them all.
    for (SomePtr* box : {narrowed, nodePolicy, node, policy, address, serverBox}) {
        ffi::Event_delete(box);
    }
}

TEST_F(SessionInterfaceTest, EachUserListConstructorIsTheOneItsDigitNames)
{
    SomePtr* serverBox = KeldarFFITest::boxOf<Server>(boost::shared_ptr<Server>(session));

    // Without a search text the list is unfiltered, and as no data has come yet it reports that it
    // is waiting.
    SomePtr* whole = ffi::UserList_make(serverBox);
    ASSERT_NE(whole, nullptr);
    EXPECT_FALSE(ffi::UserList_isFiltered(whole));
    EXPECT_TRUE(ffi::UserList_isWaitingForData(whole));

    // A search text alone makes the list filtered but still leaves it waiting. That pair of
    // answers tells make3 from both the plain constructor and make4.
    SomePtr* searched = ffi::UserList_make3(serverBox, "kim");
    ASSERT_NE(searched, nullptr);
    EXPECT_TRUE(ffi::UserList_isFiltered(searched));
    EXPECT_TRUE(ffi::UserList_isWaitingForData(searched));

    ffi::Vector_UserOrGroupPtr* items = ffi::Vector_UserOrGroupPtr_make();
    for (const char* name : {"Kim Ros", "Kim Oda"}) {
        SomePtr* item = ffi::UserOrGroup_make();
        ffi::UserOrGroupBase_setName(item, name);
        ffi::Vector_UserOrGroupPtr_push_back(items, item);
        // The item's box is released right after it is appended; the vector keeps the object, as
        // the name read back below shows.
        ffi::UserOrGroup_delete(item);
    }
    SomePtr* given = ffi::UserList_make4(serverBox, "kim", items);
    // The caller's vector goes before the list is questioned, so the list must not depend on that
    // box.
    ffi::Vector_UserOrGroupPtr_delete(items);
    ASSERT_NE(given, nullptr);
    EXPECT_TRUE(ffi::UserList_isFiltered(given));
    // The items were handed in with the text, so there is nothing left to wait for.
    EXPECT_FALSE(ffi::UserList_isWaitingForData(given));
    ffi::Vector_UserOrGroupPtr* flat = ffi::UserList_getFlatList(given);
    ASSERT_EQ(ffi::Vector_UserOrGroupPtr_size(flat), 2);
    // Index 1 must be the second name appended, which checks the order as well as the contents.
    SomePtr* second = ffi::Vector_UserOrGroupPtr_at(flat, 1);
    EXPECT_EQ(taken(ffi::UserOrGroupBase_getName(second)), "Kim Oda");
    ffi::UserOrGroup_delete(second);
    ffi::Vector_UserOrGroupPtr_delete(flat);

    // Released in the reverse order of their making, with the server box last.
    for (SomePtr* box : {given, searched, whole, serverBox}) {
        ffi::UserList_delete(box);
    }
}

TEST_F(SessionInterfaceTest, TheSessionsRequestCatalogueBuildsEachOverloadItsDigitNamesAndSendsNothing)
{
    SomePtr* serverBox = KeldarFFITest::boxOf<Server>(boost::shared_ptr<Server>(session));
    SomePtr* factory = ffi::Server_getRequestFactory(serverBox);
    ASSERT_NE(factory, nullptr);
    // The core's own factory builds the expected requests, so the comparison does not spell out
    // any URL.
    const RequestFactoryPtr core = session->getRequestFactory();
    // The id comes as a pointer to const while the box is made for a plain NodeID, hence the cast.
    SomePtr* library = KeldarFFITest::boxOf(boost::const_pointer_cast<NodeID>(NodeID::makeChannelNodeID(7)));

    // Both browse overloads use different list names and only the first takes a node. If the
    // digits were mixed up, the arguments would not fit or the URL would differ. All requests are
    // built while this array is initialised, before the first check runs.
    const struct {
        const char* label;
        SomePtr* request;
        RequestPtr expected;
    } cases[] = {
        {"makeRequest", ffi::RequestFactory_makeRequest(factory, "/device/ping"), core->makeRequest("/device/ping")},
        {"makeBrowseRequest", ffi::RequestFactory_makeBrowseRequest(factory, "ChannelNode", library),
         core->makeBrowseRequest("ChannelNode", *NodeID::makeChannelNodeID(7))},
        {"makeBrowseRequest2", ffi::RequestFactory_makeBrowseRequest2(factory, "LibrariesAll"),
         core->makeBrowseRequest("LibrariesAll")},
        {"makeDeviceLibrariesRequest", ffi::RequestFactory_makeDeviceLibrariesRequest(factory),
         core->makeDeviceLibrariesRequest()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_NE(c.request, nullptr);
        ASSERT_TRUE(c.expected);
        EXPECT_EQ(taken(ffi::Request_getUrl(c.request)), c.expected->getUrl());
        // Still new after building, so making a request does not start it.
        EXPECT_EQ(ffi::Request_getStatus(c.request), static_cast<int>(Request::newRequest));
        ffi::Request_delete(c.request);
    }
    // The queues are drained first, so that a request sent by mistake has reached the server by
    // the time its list is read.
    ASSERT_TRUE(VelmorTest::drainNamedQueues());
    EXPECT_TRUE(server.requests().empty());
    for (SomePtr* box : {library, factory, serverBox}) {
        ffi::Event_delete(box);
    }
}

TEST_F(SessionInterfaceTest, ABodySetAcrossTheInterfaceIsTheOneTheRequestStreamsOut)
{
    SomePtr* serverBox = KeldarFFITest::boxOf<Server>(boost::shared_ptr<Server>(session));
    SomePtr* factory = ffi::Server_getRequestFactory(serverBox);
    SomePtr* request = ffi::RequestFactory_makeRequest(factory, "/device/echo");
    ASSERT_NE(request, nullptr);
    EXPECT_FALSE(ffi::Request_isPost(request));

    // Setting a body turns the request into a post, as the checks on either side show. The last
    // argument names the file that holds the body.
    ffi::Request_setJsonPostData(request, R"({"title": "Kündigung"})", "echo");
    EXPECT_TRUE(ffi::Request_isPost(request));
    EXPECT_EQ(taken(ffi::Request_getPostDataType(request)), "application/json");
    // Compares the last part of the path alone, since the directory is no part of what is promised
    // here. An absent path turns into an empty one and fails the comparison.
    EXPECT_EQ(boost::filesystem::path(taken(ffi::Request_getScrambledPostDataFile(request)).value_or("")).filename(),
              "echo");
    SomePtr* body = ffi::Request_getPostDataStream(request);
    ASSERT_NE(body, nullptr);
    // The stream gives back the text as it was set, including the ü, which takes two bytes in
    // UTF-8. A body converted to another encoding on its way would differ.
    EXPECT_EQ(KeldarFFITest::objectIn<InputStream>(body)->readToString(), R"({"title": "Kündigung"})");

    // A header and a tag are added while the request is new; nothing is sent.
    ffi::Request_setRequestETag(request, "\"v7\"");
    ffi::Request_setTimeout(request, 12);
    EXPECT_EQ(ffi::Request_getTimeout(request), 12);
    // The headers are read from the core object behind the box. The tag arrives there as
    // If-None-Match, and the quotes in the literal belong to the tag, as HTTP writes it.
    const auto headers = KeldarFFITest::objectIn<Request>(request)->getRequestHeaders();
    EXPECT_EQ(headers.count("If-None-Match"), 1u);
    ASSERT_TRUE(VelmorTest::drainNamedQueues());
    EXPECT_TRUE(server.requests().empty());

    for (SomePtr* box : {body, request, factory, serverBox}) {
        ffi::Event_delete(box);
    }
}
