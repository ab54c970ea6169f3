#include "Keldar/Server/Request.h"
#include "Keldar/Server/tests/TestRequest.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <sstream>

namespace {

// The text form goes into log lines and exception texts: a URL in it never
// shows user information, even one that a double was given as it stands.
TEST(RequestTextFormTest, UserInformationInTheUrlIsMasked)
{
    const std::pair<std::string, std::string> cases[] = {
        {"https://alice:s3cret@h/device/x", "Request(https://***@h/device/x, "},
        {"https://h/device/x?to=a@b", "Request(https://h/device/x?to=a@b, "},
    };
    for (const auto& [url, start] : cases) {
        const auto request = boost::make_shared<VelmorTest::TestRequest>(boost::shared_ptr<Server>(), url);
        std::ostringstream text;
        text << *request;
        EXPECT_EQ(text.str().rfind(start, 0), 0u) << text.str();
        EXPECT_EQ(text.str().find("s3cret"), std::string::npos) << text.str();
    }
}

} // namespace
