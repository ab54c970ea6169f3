#pragma once
// Helpers of the controller tests: the TestRequest behind a RequestPtr,
// waiting until hand-overs to the main worker queue have arrived, and URLs
// compared without regard to the case of their escapes.

#include "Keldar/Server/tests/TestRequest.h"
#include "Ostrum/Task/WorkQueue.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <boost/pointer_cast.hpp>

#include <atomic>
#include <cctype>
#include <string>

namespace VelmorTest {

inline boost::shared_ptr<TestRequest> asTest(const RequestPtr& request)
{
    return boost::dynamic_pointer_cast<TestRequest>(request);
}

// Every hand-over to the main worker queue made before this call has
// reached the server when it returns.
inline void settleMainWorkerQueue()
{
    std::atomic<bool> marker{false};
    WorkQueue::sharedInstance().performOnMainWorkerThread([&] { marker = true; });
    ASSERT_TRUE(waitUntil([&] { return marker.load(); }));
}

inline std::string upperCaseEscapes(std::string url)
{
    for (std::size_t i = url.find('%'); i != std::string::npos && i + 2 < url.size(); i = url.find('%', i + 1)) {
        url[i + 1] = static_cast<char>(std::toupper(static_cast<unsigned char>(url[i + 1])));
        url[i + 2] = static_cast<char>(std::toupper(static_cast<unsigned char>(url[i + 2])));
    }
    return url;
}

} // namespace VelmorTest
