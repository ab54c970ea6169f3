// The core's test program makes its requests here; the platform layer
// defines the production factory. Kept alone in this file so that linking
// never pulls a second definition.

#include "Keldar/Server/tests/TestRequest.h"

#include <boost/make_shared.hpp>

RequestPtr Request::create(const boost::shared_ptr<Server>& server, const std::string& path)
{
    return boost::make_shared<VelmorTest::TestRequest>(server, path);
}

// The core's test requests keep no connections: only counted.
void Request::resetConnections()
{
    ++VelmorTest::connectionResets();
}

std::atomic<int>& VelmorTest::connectionResets()
{
    static std::atomic<int> resets{0};
    return resets;
}
