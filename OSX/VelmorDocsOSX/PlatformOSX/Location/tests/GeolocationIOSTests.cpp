/*
 * Drives the location service against a scripted source and checks the answers, the source's start
 * and stop counts and the log lines. Most tests call the service from the test's own thread, which
 * counts as the UI thread, so a start or stop has taken effect by the next line. Work begun on
 * another thread is only queued and needs the main loop pumped or the queues drained first. The
 * current server is shared by the whole process, so the fixture installs an allowing policy before
 * a test and removes the server after it.
 */
#include "OSX/VelmorDocsOSX/PlatformOSX/Location/GeolocationIOS.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Location/tests/ScriptedLocationSource.h"

#include "Keldar/Server/tests/TestServer.h"
#include "Keldar/ServerModelImpl/SecurityPolicy.h"
#include "Keldar/tests/TestApplication.h"
#include "Ostrum/Debug/Channel.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/MainLoopHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

using VelmorTest::ScriptedLocationSource;

class GeolocationIOSTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Several tests count debug lines, which a higher threshold on these two channels would
        // hold back.
        for (const char* channel : {"GeolocationIOS", "LocationDelegate"})
            Zyr::ChannelContainer::GetChannel(channel)->SetThreshold(Zyr::Channel::DEBUG);
        setPolicy(true);
    }

    void TearDown() override { VelmorTest::TestApplication::instance().setServer({}); }

    // The current server, with a policy that allows or forbids location data.
    static void setPolicy(bool allowLocation)
    {
        // A new server and policy are installed on each call, so a test that calls this again
        // replaces what SetUp put in place.
        auto server = boost::make_shared<VelmorTest::TestServer>();
        auto policy = SecurityPolicy::make();
        policy->setAllowLocationDataCollection(allowLocation);
        server->securityPolicy = policy;
        VelmorTest::TestApplication::instance().setServer(server);
    }

    std::size_t count(const std::string& text) const { return log.matching(text).size(); }

    // Zeros are the service's answer for no position, so this cannot tell a withheld position from
    // one not yet reported; the tests add log or start counts for that.
    static void expectNowhere(const Coordinates& c)
    {
        EXPECT_EQ(c.latitude, 0.0);
        EXPECT_EQ(c.longitude, 0.0);
        EXPECT_EQ(c.accuracy, 0.0);
    }

    VelmorTest::CoreLogCapture log;
    // Shared with the service under test, so the counts can still be read after the service is
    // destroyed.
    std::shared_ptr<ScriptedLocationSource> source = std::make_shared<ScriptedLocationSource>();
};

TEST_F(GeolocationIOSTest, DisabledAnswersNothingSilentlyAndNeverStarts)
{
    GeolocationIOS location(source);
    location.setDisabled(true);
    expectNowhere(location.getCurrentLocation());
    location.startTracking();
    location.stopTracking();
    EXPECT_EQ(source->starts, 0);
    EXPECT_EQ(source->stops, 0);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(GeolocationIOSTest, ForbiddingPolicyWithholdsThePositionAndNeverStarts)
{
    setPolicy(false);
    GeolocationIOS location(source);
    expectNowhere(location.getCurrentLocation());
    EXPECT_EQ(count("Server security policy does not allow location tracking."), 1u);
    EXPECT_EQ(count("Starting location tracking"), 0u);
    EXPECT_EQ(source->starts, 0);
}

TEST_F(GeolocationIOSTest, NoServerOrNoPolicyAnswersNothing)
{
    GeolocationIOS location(source);
    VelmorTest::TestApplication::instance().setServer({});
    expectNowhere(location.getCurrentLocation());
    // Without a server the delegate gives up before it logs anything; a server without a policy,
    // below, costs one line.
    EXPECT_TRUE(log.onChannel("LocationDelegate").empty());

    auto server = boost::make_shared<VelmorTest::TestServer>();
    VelmorTest::TestApplication::instance().setServer(server);
    expectNowhere(location.getCurrentLocation());
    EXPECT_EQ(count("Unable to obtain Server security policy."), 1u);
    EXPECT_EQ(source->starts, 0);
}

TEST_F(GeolocationIOSTest, FirstQueriesStartTrackingOnceAndTheLastReportedPositionIsKept)
{
    GeolocationIOS location(source);
    expectNowhere(location.getCurrentLocation());
    expectNowhere(location.getCurrentLocation());
    EXPECT_EQ(count("Current location is not available."), 2u);
    EXPECT_EQ(log.matching("Current location is not available.").front().level, "WARN");
    // Two queries give two warnings but one start: the first raises the delegate's tracking flag
    // and the second finds it set.
    EXPECT_EQ(count("Starting location tracking"), 1u);
    EXPECT_EQ(source->starts, 1);
    EXPECT_EQ(source->accuracy, GeolocationIOS::kHundredMetres);

    // One report may carry several positions, and the last in the list is kept, here the one with
    // accuracy 35. The empty report further down must leave it in place.
    source->report({{48.8566111, 2.3522222, 300}, {48.8566333, 2.3522444, 120}, {51.5072178, -0.1275862, 35}});
    const Coordinates c = location.getCurrentLocation();
    EXPECT_EQ(c.latitude, 51.5072178);
    EXPECT_EQ(c.longitude, -0.1275862);
    EXPECT_EQ(c.accuracy, 35);
    EXPECT_EQ(count("accuracy 35"), 1u);
    source->report({});
    EXPECT_EQ(location.getCurrentLocation().latitude, 51.5072178);

    // Positions stay out of the log: it is uploaded to the server.
    for (const auto& line : log.lines()) {
        // Fragments rather than whole numbers, so a rounded or shortened coordinate is caught too;
        // 0.127 also matches inside -0.1275862.
        for (const char* coordinate : {"48.85", "2.35", "51.50", "0.127"})
            EXPECT_EQ(line.line.find(coordinate), std::string::npos) << line.line;
    }
}

TEST_F(GeolocationIOSTest, AccessDeniedStopsTrackingAndForgetsThePosition)
{
    GeolocationIOS location(source);
    location.getCurrentLocation();
    source->report({{1.5, 2.5, 10}});
    // The denial runs through the delegate's stopUpdating within this call: the source is stopped
    // once and detached, and the position is cleared.
    source->fail({LocationError::Denied, "denied"});
    EXPECT_EQ(count("Location manager failed with error: denied"), 1u);
    EXPECT_EQ(count("Stopping location tracking"), 1u);
    EXPECT_EQ(source->stops, 1);
    EXPECT_FALSE(source->hasDelegate());
    EXPECT_FALSE(location.delegate().location());

    // Another error leaves tracking on; a later allowed query starts again
    // and, while access stays denied, nothing starts.
    source->status = LocationAuthorization::Denied;
    expectNowhere(location.getCurrentLocation());
    // The denial lowered the tracking flag, so this query asks for a start again and logs it. The
    // start step then meets the Denied status, which is why the source's own count stays at 1.
    EXPECT_EQ(count("Starting location tracking"), 2u);
    EXPECT_EQ(count("User has denied location services access to VelmorDocs client"), 2u);
    EXPECT_EQ(source->starts, 1);
    // Given to the delegate directly, so the check does not depend on whether the source is
    // attached after the refused start. Code 0 is not Denied, so the count of stops stays at 1.
    location.delegate().didFailWithError({0, "unknown"});
    EXPECT_EQ(count("Stopping location tracking"), 1u);
}

// Walks the start step through a table. The first row pairs Authorized with services off to show
// that the system switch wins; NotDetermined still starts; 7 lies outside the known values and
// must be refused.
TEST_F(GeolocationIOSTest, StartStepFollowsTheServicesSwitchAndTheAuthorisation)
{
    const struct {
        bool enabled;
        int status;
        bool starts;
        const char* logged;
    } cases[] = {
        {false, LocationAuthorization::Authorized, false, "User has turned off location services"},
        {true, LocationAuthorization::NotDetermined, true, "Location services access has not yet been determined."},
        {true, LocationAuthorization::Restricted, false, "The user cannot change this app’s status"},
        {true, LocationAuthorization::Denied, false, "User has denied location services access to VelmorDocs client"},
        {true, LocationAuthorization::Authorized, true, "Setting Location accuracy to kCLLocationAccuracyHundredMeters"},
        {true, 7, false, "Unknown CLAuthorizationStatus enum returned: 7"},
    };
    for (const auto& c : cases) {
        // A capture and a source for each row, so the counts below start from zero and belong to
        // that row alone.
        VelmorTest::CoreLogCapture lines;
        auto scripted = std::make_shared<ScriptedLocationSource>();
        scripted->enabled = c.enabled;
        scripted->status = c.status;
        GeolocationIOS location(scripted);
        location.startTracking();
        EXPECT_EQ(scripted->starts, c.starts ? 1 : 0) << c.status;
        // A refused start under Denied logs its line twice, so that row expects 1 + 1 = 2 and the
        // others 1.
        EXPECT_EQ(lines.matching(c.logged).size(), 1u + (c.status == LocationAuthorization::Denied)) << c.logged;
        EXPECT_EQ(lines.matching("User has granted location services access").size(), c.starts ? 1u : 0u);
    }
}

TEST_F(GeolocationIOSTest, WithoutASourceLocationServicesAreOff)
{
    GeolocationIOS location;
    location.startTracking();
    location.stopTracking();
    // Counted before checkStatus is called, since that logs its reason for refusing as well.
    EXPECT_EQ(count("User has turned off location services"), 1u);
    EXPECT_FALSE(location.checkStatus());
    expectNowhere(location.getCurrentLocation());
}

TEST_F(GeolocationIOSTest, OnlyAnAuthorisationToAuthorisedStartsTracking)
{
    source->status = LocationAuthorization::NotDetermined;
    GeolocationIOS location(source);
    // Nothing has been started yet, so these reports arrive only because the service attaches its
    // delegate when it is made.
    source->changeStatus(LocationAuthorization::Denied);
    source->changeStatus(LocationAuthorization::Restricted);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(source->starts, 0);
    source->changeStatus(LocationAuthorization::Authorized);
    EXPECT_EQ(count("Location Services Authorization Status changed to: 3"), 1u);
    EXPECT_EQ(source->starts, 1);
}

TEST_F(GeolocationIOSTest, StopReattachesNothingUntilTheNextStart)
{
    GeolocationIOS location(source);
    location.stopTracking();
    EXPECT_FALSE(source->hasDelegate());
    EXPECT_EQ(source->stops, 1);
    // A stop detaches the delegate, so a start has to attach it again or no report would arrive.
    location.startTracking();
    EXPECT_TRUE(source->hasDelegate());
    EXPECT_EQ(source->starts, 1);
}

TEST_F(GeolocationIOSTest, QueriesFromManyThreadsStartTrackingOnceOnTheUIThread)
{
    GeolocationIOS location(source);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&location] { location.getCurrentLocation(); });
    // The queries return without waiting for the UI thread. If they did wait, joining here, before
    // the main loop is pumped, would hang.
    for (auto& thread : threads)
        thread.join();
    ASSERT_TRUE(VelmorTest::pumpMainLoopUntil([this] { return source->starts == 1; }));
    EXPECT_EQ(count("Starting location tracking"), 1u);
}

TEST_F(GeolocationIOSTest, AStepQueuedWhenTheServiceGoesAwayIsDropped)
{
    {
        GeolocationIOS location(source);
        // Started from another thread so that the step is queued; on this thread it would run at
        // once. The join makes sure it is queued before the service is destroyed at the closing
        // brace.
        std::thread([&location] { location.startTracking(); }).join();
    }
    // Gives the queued step its chance to run; without this the zero below would prove nothing.
    ASSERT_TRUE(VelmorTest::drainNamedQueues());
    EXPECT_EQ(source->starts, 0);
}

} // namespace
