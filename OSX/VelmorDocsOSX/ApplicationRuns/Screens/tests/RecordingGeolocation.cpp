// The screen programs' location service, over the recording source; it
// takes the place of the platform's, which has no source on this system.

#include "OSX/VelmorDocsOSX/ApplicationRuns/Screens/tests/RecordingLocationSource.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Location/GeolocationIOS.h"

namespace {

std::shared_ptr<VelmorTest::ScriptedLocationSource> theRecordingSource()
{
    // Never destroyed: the service outlives every test's objects.
    static auto* const source = new std::shared_ptr<VelmorTest::ScriptedLocationSource>(
        std::make_shared<VelmorTest::ScriptedLocationSource>());
    return *source;
}

} // namespace

VelmorTest::ScriptedLocationSource& VelmorTest::recordingLocationSource()
{
    return *theRecordingSource();
}

Geolocation& Geolocation::sharedInstance()
{
    static GeolocationIOS* const location = new GeolocationIOS(theRecordingSource());
    return *location;
}
