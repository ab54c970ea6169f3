#pragma once
// Browse-state doubles: a PathWorkflow that records every platform call as
// text ("display (P, Q) page 0 path mode 0 display mode 1") together with
// the thread it came on and the objects it was handed; a sync controller
// whose sync machine state a test sets; a session that counts
// leaveBrowseWorkflow. Installing the workflow's maker is the test's
// (RecordingPathWorkflow::install), as the platform does at start-up.

#include "Keldar/Data/Node.h"
#include "Keldar/Data/tests/SyncControllerRecorder.h"
#include "Keldar/Server/tests/TestServer.h"
#include "Keldar/Workflow/AppEvents.h"
#include "Keldar/Workflow/ConfirmSync.h"
#include "Keldar/Workflow/PathWorkflow.h"
#include "Keldar/Workflow/tests/WorkflowCallRecorder.h"

#include <boost/make_shared.hpp>
#include <fmt/format.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace VelmorTest {

inline std::string pathText(const NodeIDList& path)
{
    std::string text = "(";
    for (const NodeIDPtr& id : path) {
        text += (text.size() > 1 ? ", " : "") + (id ? id->toString() : std::string("null"));
    }
    return text + ")";
}

class RecordingPathWorkflow : public PathWorkflow, public WorkflowCallRecorder {
public:
    // Registers a maker that hands out `workflow` (a new one when empty)
    // and remembers the last one made in `made`.
    static void install(boost::shared_ptr<RecordingPathWorkflow>* made)
    {
        PathWorkflow::setMaker([made]() -> boost::shared_ptr<PathWorkflow> {
            auto workflow = boost::make_shared<RecordingPathWorkflow>();
            if (made) {
                *made = workflow;
            }
            return workflow;
        });
    }

    void entry() override
    {
        record("entry");
        if (onEntry) {
            onEntry();
        }
    }
    // Run inside each entry, when set (set it before the machine enters).
    std::function<void()> onEntry;
    void display(boost::shared_ptr<AppEvents::NavigatePath> event) override
    {
        record("display " + describe(*event));
        std::lock_guard<std::mutex> lock(mutex_);
        displayed.push_back(event);
    }
    void displayAndJumpToPage(boost::shared_ptr<AppEvents::NavigatePath> event, int pageNumber) override
    {
        record(fmt::format("displayAndJumpToPage {0} to page {1}", describe(*event), pageNumber));
        std::lock_guard<std::mutex> lock(mutex_);
        displayed.push_back(event);
    }
    void displayMenu(boost::shared_ptr<Node>) override { record("displayMenu"); }
    void reset() override { record("reset"); }
    void confirmSync(boost::shared_ptr<ConfirmSync> event, bool at3GThreshold, bool exceedsAvailableSpace) override
    {
        record(fmt::format("confirmSync {0} {1}", at3GThreshold, exceedsAvailableSpace));
        std::lock_guard<std::mutex> lock(mutex_);
        confirmations.push_back(event);
    }
    void closeFrom(const NodeID& id) override { record("closeFrom " + id.toString()); }
    void presentPlaceBrowserFor(boost::shared_ptr<Node> node, boost::shared_ptr<NodeSet> ancestors,
                                AppEvents::NavDisplayMode displayMode) override
    {
        std::string text = "presentPlaceBrowserFor " + (node ? node->getID().toString() : std::string("null"));
        if (!ancestors) {
            text += " null-set";
        } else {
            text += " {";
            for (const boost::shared_ptr<Node>& ancestor : *ancestors) {
                text += ancestor->getID().toString() + ";";
            }
            text += "}";
        }
        record(fmt::format("{0} mode {1}", text, static_cast<int>(displayMode)));
    }
    void presentSyncIssue(boost::shared_ptr<AppEvents::UploadFailed> event) override
    {
        record("presentSyncIssue");
        std::lock_guard<std::mutex> lock(mutex_);
        syncIssues.push_back(event);
    }
    void notifySwapAvailable(NodeIDPtr localId, NodeIDPtr serverId) override
    {
        record(fmt::format("notifySwapAvailable {0} {1}", localId ? localId->toString() : "null",
                           serverId ? serverId->toString() : "null"));
    }
    void handleSearchResultsDisplay(const NodeID& searchId, boost::shared_ptr<Node> context) override
    {
        record(fmt::format("handleSearchResultsDisplay {0} in {1}", searchId.toString(),
                           context ? context->getID().toString() : "null"));
        std::lock_guard<std::mutex> lock(mutex_);
        lastSearchId = searchId.clone();
    }
    void handleSearchResultsDisplay(const NodeID& searchId) override
    {
        record("handleSearchResultsDisplay " + searchId.toString());
        std::lock_guard<std::mutex> lock(mutex_);
        lastSearchId = searchId.clone();
    }
    void close(boost::shared_ptr<NodeIDList>) override { record("close"); }
    void closeAll() override { record("closeAll"); }
    void menuBack() override { record("menuBack"); }

    static std::string describe(const AppEvents::NavigatePath& event)
    {
        return fmt::format("{0} page {1} path mode {2} display mode {3}", pathText(event.getPath()),
                           event.getPageNumber(), static_cast<int>(event.getPathMode()),
                           static_cast<int>(event.getDisplayMode()));
    }

    // Guarded by the workflow's lock: read them once the calls are done.
    std::vector<boost::shared_ptr<AppEvents::NavigatePath>> displayed;
    std::vector<boost::shared_ptr<ConfirmSync>> confirmations;
    std::vector<boost::shared_ptr<AppEvents::UploadFailed>> syncIssues;
    NodeIDPtr lastSearchId;


};

// A sync controller whose machine state the test sets; records
// "syncRequested(false)", "syncRequested(true)" and "setNeedsRetry(true)".
class BrowseSyncController : public SyncControllerRecorder {
public:
    void syncRequested(bool forget) override
    {
        record(forget ? "syncRequested(true)" : "syncRequested(false)");
        if (onSyncRequested) {
            onSyncRequested(forget);
        }
    }
    void setNeedsRetry(bool retry) override { record(retry ? "setNeedsRetry(true)" : "setNeedsRetry(false)"); }
    bool canRequestSync() const override { return canRequest.load(); }
    bool isSyncInProgress() const override { return inProgress.load(); }

    std::atomic<bool> canRequest{true};
    std::atomic<bool> inProgress{false};
    // Run inside each syncRequested, when set (set it before any call).
    std::function<void(bool)> onSyncRequested;
};

// A session that counts its leaveBrowseWorkflow calls.
class BrowseTestServer : public TestServer {
public:
    void leaveBrowseWorkflow() override { ++browseLeaves; }
    std::atomic<int> browseLeaves{0};
};

} // namespace VelmorTest
