/*
 * Checks what RequestFactoryImpl builds by reading the finished requests; none of them is queued
 * or sent. A test server acts as the factory's session and hands out test requests whose method,
 * address, time-out, headers and body can be inspected. A table drives one test for the plain
 * catalogue, while the others vary the state a request depends on: the session's security policy,
 * the shared geolocation's fix, and whether the session is still there. That state has to be set
 * before the factory is called.
 */
#include "Keldar/Server/RequestFactoryImpl.h"

#include "Keldar/Data/IconID.h"
#include "Keldar/Data/Library.h"
#include "Keldar/Data/NodeID.h"
#include "Keldar/Data/UploadQueueItem.h"
#include "Keldar/JSON/JsonWrapper.h"
#include "Keldar/Server/Protocol/CreateOrUpdateFileRequest.h"
#include "Keldar/Server/tests/TestServer.h"
#include "Keldar/ServerModelImpl/SecurityPolicy.h"
#include "Keldar/tests/TestApplication.h"
#include "Ostrum/ExceptionBase.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using VelmorTest::TestRequest;
using VelmorTest::TestServer;

// The text must be a JSON object, since the library is built from the parsed object. Tests can
// give as few fields as they need, down to the id alone.
LibraryPtr makeLibrary(const std::string& json)
{
    return boost::make_shared<Library>(JsonValue::parse(json).get<JsonObject>());
}

// The flag picks the step of the upload: false leads to /device/preupload with the usual 180
// seconds, true to /device/upload with 3600.
UploadQueueItem uploadItem(bool donePreUpload)
{
    UploadQueueItem::Fields fields;
    fields.clientSideNodeID = NodeID::makeChannelNodeID(9);
    fields.name = "Minutes.docx";
    fields.donePreUpload = donePreUpload;
    return UploadQueueItem(fields);
}

// Builds a real policy from JSON that differs only in the location permission. Having no policy at
// all is a separate case, for which the tests pass a null pointer.
SecurityPolicyConstPtr locationPolicy(bool allowed)
{
    return SecurityPolicy::make(JsonWrapper::make(std::string(R"({"ServerPolicy": true, "allowLocationDataCollection": )")
                                                  + (allowed ? "true" : "false") + "}"));
}

// The cast is unchecked, so it relies on the test program having put a TestGeolocation in place as
// the shared instance. Being shared, it keeps its fix between rows, so each one sets its own.
VelmorTest::TestGeolocation& testGeolocation()
{
    return static_cast<VelmorTest::TestGeolocation&>(Geolocation::sharedInstance());
}

// The fixture holds the session's owning pointer. The last test resets it and expects the factory
// to notice, so nothing else here may keep a copy.
class RequestFactoryImplTest : public ::testing::Test {
protected:
    boost::shared_ptr<TestServer> session = boost::make_shared<TestServer>();
    boost::shared_ptr<RequestFactoryImpl> factory = boost::make_shared<RequestFactoryImpl>(session);
};

// One row of the catalogue: what the factory is asked and the request it
// must give. Rows whose caller adds the body (login, acknowledgements,
// audit logs, uploads) leave the factory without one, so still a GET.
struct CatalogueRow {
    std::string name;
    std::function<RequestPtr(RequestFactory&)> make;
    std::string method;
    std::string path;
    // Left empty when the factory must set no body; the test then checks that the request has no
    // body file either.
    std::optional<std::string> body; // JSON, compared as parsed values
    // The file name the body must be stored under, compared without its folder.
    std::string postDataName;
    int timeout = Request::DefaultTimeoutSeconds;
    bool bodyVerbatim = false; // the body text itself is given
};

TEST_F(RequestFactoryImplTest, EveryCatalogueRowMakesItsRequest)
{
    const auto channelNode = NodeID::makeChannelNodeID(4402);
    // A negative id must come through with its sign, giving /device/file/-12.
    const auto negativeNode = NodeID::makeChannelNodeID(-12);
    const auto libraryNode = NodeID::makeLibraryNodeID(31);
    const auto library = makeLibrary(R"({"id": 77, "name": "Board", "desc": "Q3", "shareList": [{"userId": 5}]})");
    // The uneven spacing is deliberate: parsing this text and writing it out again would alter it,
    // so an exact match proves that the caller's text was passed on untouched.
    const std::string deviceLibraries = R"([{"libraryId":77,"onDevice" :true}])";
    // The two upload requests are built here because makeRequest takes them by reference. The
    // rows' lambdas capture these locals by reference as well, so they must outlive the loop.
    const boost::shared_ptr<CreateOrUpdateFileRequest> preUpload =
        boost::make_shared<CreateOrUpdateFileRequest>(uploadItem(false));
    const boost::shared_ptr<CreateOrUpdateFileRequest> upload =
        boost::make_shared<CreateOrUpdateFileRequest>(uploadItem(true));

    // The null pointers in the rows are there for their type, which selects the makeRequest
    // overload. The icon id 9007199254740993 is 2 to the power 53 plus one, which a double cannot
    // hold: a detour through one would end in 992.
    const std::vector<CatalogueRow> rows = {
        {"path", [](RequestFactory& f) { return f.makeRequest(std::string("/device/anything?x=a b")); }, "GET",
         "/device/anything?x=a b", {}, "", 180},
        {"login", [](RequestFactory& f) { return f.makeRequest(boost::shared_ptr<AuthTokenController>()); }, "GET",
         "/device/authorization/login", {}, "", 60},
        {"icon", [](RequestFactory& f) { return f.makeRequest(IconID("CUSTOM:9007199254740993")); }, "GET",
         "/myzyr/icons/get/9007199254740993", {}, "", 180},
        {"channel node", [&](RequestFactory& f) { return f.makeChannelNodeRequest(*channelNode); }, "GET",
         "/device/ChannelNode/4402", {}, "", 180},
        {"file", [&](RequestFactory& f) { return f.makeFileRequest(*negativeNode); }, "GET", "/device/file/-12", {},
         "", 180},
        {"new sync list", [](RequestFactory& f) { return f.makeRequest(boost::shared_ptr<SyncIndex>(), true); },
         "GET", "/device/sync/synclist?newSyncList=true", {}, "", 180},
        {"next sync page", [](RequestFactory& f) { return f.makeRequest(boost::shared_ptr<SyncIndex>(), false); },
         "GET", "/device/sync/synclist?newSyncList=false", {}, "", 180},
        {"acknowledgements", [](RequestFactory& f) { return f.makeRequest(boost::shared_ptr<SyncAckQueue>()); },
         "GET", "/device/sync/acknowledge", {}, "", 180},
        {"audit logs", [](RequestFactory& f) { return f.makeRequest(boost::shared_ptr<AuditLogQueue>()); }, "GET",
         "/device/auditLogs/logs", {}, "", 180},
        {"sync libraries", [](RequestFactory& f) { return f.makeRequest(boost::shared_ptr<SyncLibraries>()); },
         "GET", "/device/libraries", {}, "", 180},
        {"save library", [&](RequestFactory& f) { return f.makeSaveLibraryRequest(library); }, "POST",
         "/device/devicelibraries/saveLibrary",
         R"({"id": 77, "name": "Board", "desc": "Q3", "shareList": [{"userId": 5}]})", "saveLibrary", 180},
        {"delete library", [&](RequestFactory& f) { return f.makeDeleteLibraryRequest(library); }, "GET",
         "/device/devicelibraries/deletelibrary/77", {}, "", 180},
        {"library sync on",
         [&](RequestFactory& f) { return f.makeLibrarySyncStatusChangeRequest(library, true); }, "POST",
         "/device/devicelibraries/changeLibrarySyncStatus", R"({"libraryId": 77, "shouldSync": true})",
         "librarySyncStausChanged", 180},
        {"library sync off",
         [&](RequestFactory& f) { return f.makeLibrarySyncStatusChangeRequest(library, false); }, "POST",
         "/device/devicelibraries/changeLibrarySyncStatus", R"({"libraryId": 77, "shouldSync": false})",
         "librarySyncStausChanged", 180},
        {"add library", [](RequestFactory& f) { return f.addLibrary("Board papers", "Q3"); }, "POST",
         "/device/devicelibraries/addNewLibrary", R"([{"desc": "Q3", "name": "Board papers"}])", "libUpdates", 180},
        {"add library without description", [](RequestFactory& f) { return f.addLibrary("A", ""); }, "POST",
         "/device/devicelibraries/addNewLibrary", R"([{"desc": "", "name": "A"}])", "libUpdates", 180},
        {"device libraries", [](RequestFactory& f) { return f.makeDeviceLibrariesRequest(); }, "GET",
         "/device/devicelibraries/getlibraries", {}, "", 180},
        {"save device libraries",
         [&](RequestFactory& f) { return f.makeSaveDeviceLibrariesRequest(deviceLibraries); }, "POST",
         "/device/devicelibraries/updatelibraries", deviceLibraries, "libUpdates", 180, true},
        {"pre-upload", [&](RequestFactory& f) { return f.makeRequest(*preUpload); }, "GET", "/device/preupload", {},
         "", 180},
        {"upload", [&](RequestFactory& f) { return f.makeRequest(*upload); }, "GET", "/device/upload", {}, "", 3600},
        {"node size", [&](RequestFactory& f) { return f.makeChannelNodeSizeRequest(*channelNode); }, "GET",
         "/device/ChannelNodeSize/4402", {}, "", 180},
        {"add node to library",
         [&](RequestFactory& f) { return f.makeAddNodeToLibraryRequest(*libraryNode, *channelNode); }, "POST",
         "/device/devicelibraries/addNodeToLibrary", R"({"channelNodeId": 4402, "libraryId": 31})",
         "addNodeToLibrary", 180},
        {"browse a node",
         [](RequestFactory& f) { return f.makeBrowseRequest("ChannelNode", *NodeID::makeChannelNodeID(42)); },
         "GET", "/device/browse/ChannelNode/42", {}, "", 180},
        {"browse", [](RequestFactory& f) { return f.makeBrowseRequest("LibrariesAll"); }, "GET",
         "/device/browse/LibrariesAll", {}, "", 180},
    };

    for (const CatalogueRow& row : rows) {
        SCOPED_TRACE(row.name);
        // The result is null both when the factory returned nothing and when it returned another
        // kind of request; the assertion stops the test in either case.
        const auto request = boost::dynamic_pointer_cast<TestRequest>(row.make(*factory));
        ASSERT_TRUE(request);
        EXPECT_EQ(request->isPost() ? "POST" : "GET", row.method);
        EXPECT_EQ(request->getUrl(), std::string(TestServer::Address) + row.path);
        EXPECT_EQ(request->getTimeout(), row.timeout);
        // Without an expected body the row ends here, since the type, name and text checks below
        // need one.
        if (!row.body) {
            EXPECT_TRUE(request->getScrambledPostDataFile().empty());
            continue;
        }
        EXPECT_EQ(request->getPostDataType(), "application/json");
        EXPECT_EQ(request->getScrambledPostDataFile().filename().string(), row.postDataName);
        if (row.bodyVerbatim) {
            EXPECT_EQ(request->bodyText(), *row.body);
        } else {
            // Dumped, so an integer written as a double would not compare equal.
            EXPECT_EQ(JsonValue::parse(request->bodyText()).dump(), JsonValue::parse(*row.body).dump());
        }
    }
}

// Both headers are present in every case. When the policy is missing or forbids it, they carry "0"
// rather than the fix, the same as when there is no fix.
TEST_F(RequestFactoryImplTest, LocationHeadersCarryTheFixOnlyWhenThePolicyAllowsIt)
{
    struct Case {
        const char* name;
        SecurityPolicyConstPtr policy;
        Coordinates fix;
        const char* latitude;
        const char* longitude;
    };
    // The numbers are written with up to seventeen significant digits, enough to restore the exact
    // double. So 2.3522 becomes 2.3521999999999998, while 48.8566 and 51.5 come out short because
    // their remaining digits are zeros.
    const Case cases[] = {
        {"allowed", locationPolicy(true), {48.8566, 2.3522, 10.0}, "48.8566", "2.3521999999999998"},
        {"allowed, seventeen digits", locationPolicy(true), {51.5, 151.2093, 5.0}, "51.5", "151.20930000000001"},
        {"allowed, no fix", locationPolicy(true), {}, "0", "0"},
        {"forbidden", locationPolicy(false), {48.8566, 2.3522, 10.0}, "0", "0"},
        {"no policy", SecurityPolicyConstPtr(), {48.8566, 2.3522, 10.0}, "0", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same session and factory serve all rows, so the policy has to be looked up for each
        // request and not remembered from the first.
        session->securityPolicy = c.policy;
        testGeolocation().setFix(c.fix);
        // A catalogue row too: each builds on the plain request.
        for (const RequestPtr& request : {factory->makeRequest(std::string("/device/x")),
                                          factory->makeFileRequest(*NodeID::makeChannelNodeID(3))}) {
            const Request::HeaderMap& headers = request->getRequestHeaders();
            EXPECT_EQ(headers.at(RequestFactoryImpl::LatitudeHeader), c.latitude);
            EXPECT_EQ(headers.at(RequestFactoryImpl::LongitudeHeader), c.longitude);
        }
    }
}

TEST_F(RequestFactoryImplTest, ACallerCannotReplaceTheLocationHeaders)
{
    session->securityPolicy = locationPolicy(true);
    testGeolocation().setFix({48.8566, 2.3522, 10.0});
    const RequestPtr request = factory->makeRequest(std::string("/device/x"));
    // The call is accepted without an exception but has no effect on these two names. The values
    // tried differ from the fix, and "0" is also what a forbidden location looks like, so an
    // override would be seen.
    request->addRequestHeader(RequestFactoryImpl::LatitudeHeader, "1.5");
    request->addRequestHeader(RequestFactoryImpl::LongitudeHeader, "0");
    EXPECT_EQ(request->getRequestHeaders().at(RequestFactoryImpl::LatitudeHeader), "48.8566");
    EXPECT_EQ(request->getRequestHeaders().at(RequestFactoryImpl::LongitudeHeader), "2.3521999999999998");
}

// Covers both ways a session can be lost: still alive but marked as shut down, and destroyed. The
// order matters, because after the second round there is no session left to mark.
TEST_F(RequestFactoryImplTest, WithoutItsSessionTheFactoryMakesNoRequest)
{
    const auto library = makeLibrary(R"({"id": 77})");
    const auto node = NodeID::makeChannelNodeID(4);
    for (const bool destroyed : {false, true}) {
        SCOPED_TRACE(destroyed ? "session gone" : "session shut down");
        if (destroyed)
            session.reset();
        else
            session->shutDown = true;
        // Calls that only build the address pass the missing request on as a null pointer, so
        // their callers must test the result before using it.
        EXPECT_FALSE(factory->makeRequest(std::string("/device/x")));
        EXPECT_FALSE(factory->makeFileRequest(*node));
        EXPECT_FALSE(factory->makeBrowseRequest("ChannelNode", *node));
        // The rows that go on to set a body or a time-out fail the null check.
        EXPECT_THROW(factory->makeRequest(boost::shared_ptr<AuthTokenController>()), Zyr::NullPointerException);
        // These need a request to attach a body to, so the loss surfaces as an exception inside
        // the factory instead of a null result.
        EXPECT_THROW(factory->addLibrary("A", ""), Zyr::NullPointerException);
        EXPECT_THROW(factory->makeSaveDeviceLibrariesRequest("[]"), Zyr::NullPointerException);
        EXPECT_THROW(factory->makeLibrarySyncStatusChangeRequest(library, true), Zyr::NullPointerException);
    }
}

} // namespace
