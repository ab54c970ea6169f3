#pragma once
// Helpers of the forms host's tests. FormsBridgeLoopbackTest: the bridge
// over a login to the loopback server, with the shipped resources, the
// bridge loaded, the login's session the application's server, Halvik's log
// captured from then on, and no node-item factory left behind.

#include "Pontrel/ModelExtensions/NodeItem.h"
#include "Pontrel/application/InteropInit.h"

#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/FormsSourceLoopbackTest.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TestSupport.h"

#include "Halvik/Async/WorkQueues.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

namespace PontrelFormsTest {

// The work's result, run on a thread of its own while the main loop turns:
// the forms source may wait for a download, never on the main thread.
template <class F>
auto offMain(F&& work, std::chrono::seconds patience)
{
    using R = decltype(work());
    std::optional<R> result;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        result.emplace(work());
        done = true;
    });
    EXPECT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return done.load(); }, patience));
    worker.join();
    return std::move(*result);
}

template <class Base>
class FormsBridgeLoopbackTest : public Base {
protected:
    FormsBridgeLoopbackTest()
    {
        VelmorTest::useShippedResources();
        Pontrel::InteropInit::load();
        log = std::make_unique<VelmorTest::HalvikLogCapture>();
    }

    ~FormsBridgeLoopbackTest() override
    {
        Pontrel::NodeItem::setNodeItemFactory(nullptr);
        this->app.setServer({});
        log.reset();
    }

    void startLoggedIn()
    {
        ASSERT_NO_FATAL_FAILURE(this->start());
        this->app.setServer(this->session);
        // After the services object installed its log routing; the first
        // capture restores what it replaced before the next one starts.
        log.reset();
        log = std::make_unique<VelmorTest::HalvikLogCapture>();
    }

    std::size_t logged(const std::string& text) const { return log->matching(text).size(); }

    // Turns the main loop until every task posted before has run.
    static void drainMain()
    {
        std::atomic<bool> reached{false};
        Halvik::runOnMain([&] { reached = true; });
        EXPECT_TRUE(VelmorTest::pumpMainLoopUntil([&] { return reached.load(); }, std::chrono::seconds(20)));
    }

    std::unique_ptr<VelmorTest::HalvikLogCapture> log;
};

} // namespace PontrelFormsTest
