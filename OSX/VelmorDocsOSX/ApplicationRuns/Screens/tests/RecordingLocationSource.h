#pragma once
// The screen programs' position source: the location service of this test
// program (its own Geolocation::sharedInstance, over this source) starts and
// stops updates here, where they are counted. Location services are on and
// allowed; no position is reported unless a test reports one. The
// application's testing mode disables location, so only a test that enables
// it sees any call.

#include "OSX/VelmorDocsOSX/PlatformOSX/Location/tests/ScriptedLocationSource.h"

namespace VelmorTest {

ScriptedLocationSource& recordingLocationSource();

} // namespace VelmorTest
