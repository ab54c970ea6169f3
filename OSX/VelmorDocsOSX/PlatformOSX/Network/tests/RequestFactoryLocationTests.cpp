// The catalogue's location headers as the server receives them: requests
// of the session's request factory over the real transport (TLS, libcurl)
// to the loopback device API.

#include "Keldar/Data/Library.h"
#include "Keldar/JSON/JsonWrapper.h"
#include "Keldar/Server/RequestFactoryImpl.h"
#include "Keldar/ServerModelImpl/SecurityPolicy.h"
#include "Keldar/ServerModelImpl/tests/StatusTestServer.h"
#include "Keldar/tests/TestApplication.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/TransportTestSupport.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <boost/make_shared.hpp>

namespace {

using namespace VelmorTest;

class RequestFactoryLocationTest : public ::testing::Test, public TransportTest {
protected:
    RequestFactoryLocationTest()
    {
        server.reply("GET", "/device/devicelibraries/getlibraries", Reply::text(200, "[]"));
        server.reply("POST", "/device/devicelibraries/changeLibrarySyncStatus", Reply::text(200, "{}"));
        // The cast is unchecked and relies on the process's shared geolocation being a
        // TestGeolocation. Of the three values, the tests look at the first two, latitude and
        // longitude.
        static_cast<TestGeolocation&>(Geolocation::sharedInstance()).setFix({48.8566, 2.3522, 12.0});
    }

    // Replaces the session's whole policy, so any other setting it held is gone.
    void allowLocation(bool allowed)
    {
        nlohmann::json policy{{"ServerPolicy", true}, {"allowLocationDataCollection", allowed}};
        session->securityPolicy = SecurityPolicy::make(JsonWrapper::make(policy.dump()));
    }

    // Sends the request and returns what the server received.
    RecordedRequest send(const RequestPtr& request)
    {
        CloseRecord record;
        // Watched before the start, so that a quick close cannot be missed.
        record.watch(request);
        request->doStart();
        EXPECT_TRUE(waitForClose(record));
        EXPECT_EQ(record.successes, 1) << request->getErrorMessage();
        const std::vector<RecordedRequest> received = server.requests();
        EXPECT_FALSE(received.empty());
        // The newest request is the one just sent, since the tests send one at a time. If none
        // arrived, an empty record makes the caller's checks fail instead of reading from an empty
        // vector.
        return received.empty() ? RecordedRequest() : received.back();
    }

    boost::shared_ptr<StatusTestServer> session = StatusTestServer::make(server.url());
    // Must stay declared after session, which it is initialised from.
    boost::shared_ptr<RequestFactoryImpl> factory = boost::make_shared<RequestFactoryImpl>(session);
};

TEST_F(RequestFactoryLocationTest, AnAllowedFixReachesTheServerAndACallerCannotReplaceIt)
{
    allowLocation(true);
    const RequestPtr request = factory->makeDeviceLibrariesRequest();
    // The caller's 1.5 must lose to the position set in the constructor, 48.8566.
    request->addRequestHeader(RequestFactoryImpl::LatitudeHeader, "1.5");
    const RecordedRequest received = send(request);
    EXPECT_EQ(received.method, "GET");
    EXPECT_EQ(received.header(RequestFactoryImpl::LatitudeHeader), "48.8566");
    // 2.3522 has no exact double, and written with 17 significant digits it reads
    // 2.3521999999999998.
    EXPECT_EQ(received.header(RequestFactoryImpl::LongitudeHeader), "2.3521999999999998");

    // A request with a body carries them too.
    const auto library = boost::make_shared<Library>(JsonObject{{"id", 31}});
    const RecordedRequest posted = send(factory->makeLibrarySyncStatusChangeRequest(library, true));
    EXPECT_EQ(posted.method, "POST");
    // Compared as parsed JSON, so key order and spacing do not matter.
    EXPECT_EQ(nlohmann::json::parse(posted.body), nlohmann::json({{"libraryId", 31}, {"shouldSync", true}}));
    EXPECT_EQ(posted.header(RequestFactoryImpl::LatitudeHeader), "48.8566");
    EXPECT_EQ(posted.header(RequestFactoryImpl::LongitudeHeader), "2.3521999999999998");
}

// The headers are still sent, as "0", although a position is available.
TEST_F(RequestFactoryLocationTest, AForbiddingPolicySendsZeroes)
{
    allowLocation(false);
    const RecordedRequest received = send(factory->makeDeviceLibrariesRequest());
    EXPECT_EQ(received.header(RequestFactoryImpl::LatitudeHeader), "0");
    EXPECT_EQ(received.header(RequestFactoryImpl::LongitudeHeader), "0");
}

} // namespace
