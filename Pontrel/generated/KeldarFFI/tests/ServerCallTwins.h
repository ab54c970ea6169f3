#pragma once
// Every server call's makeRequestFor twin as a row the tests can walk, written
// by the generator from the manifest (KeldarFFIServerCallTwins.cpp in the
// build tree): each row makes its controller's base over the given session
// and calls the twin with the server model inventory's sample arguments.

#include "Ostrum/Task/CallbackHelper.h"

#include <boost/shared_ptr.hpp>

#include <functional>
#include <vector>

class Server;

namespace KeldarFFITest {

struct ServerCallTwin {
    const char* controller; // as the inventory names it: "DeviceLoginController"
    const char* operation;  // "getServerVersion"
    const char* twin;       // the exported name
    // The twin's request in a new box the caller deletes; null when none.
    std::function<SomePtr*(const boost::shared_ptr<Server>&)> makeRequest;
};

const std::vector<ServerCallTwin>& serverCallTwins();

} // namespace KeldarFFITest
