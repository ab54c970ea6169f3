#pragma once
// The form view model's fixture over a login to the loopback server: form
// libraries and instances synced from it, library documents downloaded
// through the real queue, the audit, security-policy and assignment
// endpoints, and a form view that records what the model asks of it. The
// script runner (a recording double or the real engine page) is the test's.

#include "Pontrel/ModelExtensions/Forms/FormInstance.h"
#include "Pontrel/ModelExtensions/Forms/FormLibrary.h"
#include "Pontrel/ModelExtensions/Forms/FormNodeItem.h"
#include "Pontrel/ModelExtensions/Forms/FormViewModel.h"
#include "Pontrel/ModelExtensions/Forms/tests/FormsBridgeLoopbackTest.h"
#include "Pontrel/generated/Wrappers/Nodes.h"
#include "Pontrel/tests/BridgeTestSupport.h"

#include "Keldar/Data/DownloadQueue.h"
#include "Keldar/Data/NodeData/NodeDataFactory.h"
#include "Keldar/Data/NodeData/NodeDataInfo.h"
#include "Keldar/Data/NodeFactory.h"
#include "Keldar/Security/AuditLogQueue.h"
#include "Keldar/ServerModelImpl/SecurityPolicy.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/FormsSourceLoopbackTest.h"
#include "TestSupport/Loopback/AuditLogModel.h"
#include "TestSupport/Loopback/FormAssignmentModel.h"
#include "TestSupport/Loopback/SecurityPolicyModel.h"

#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace PontrelFormsTest {

class RecordingFormView : public Pontrel::FormUserInterface {
public:
    void closeForm(Pontrel::FormAnimationType animation, std::function<void()> completion) override
    {
        std::lock_guard<std::mutex> hold(mutex_);
        closes_.push_back(animation);
        completionsGiven_ += completion ? 1 : 0;
    }
    void formSaveRequested() override
    {
        std::lock_guard<std::mutex> hold(mutex_);
        ++saveRequests_;
    }
    void presentSearchResults(const std::shared_ptr<Pontrel::NodeItem>& results,
                              const std::shared_ptr<Pontrel::SearchRequestedEvent>&) override
    {
        std::lock_guard<std::mutex> hold(mutex_);
        searchResults_.push_back(results);
    }
    void updateDetailViewErrorState(bool isError) override
    {
        std::lock_guard<std::mutex> hold(mutex_);
        errorStates_.push_back(isError);
    }

    std::vector<Pontrel::FormAnimationType> closes() const
    {
        std::lock_guard<std::mutex> hold(mutex_);
        return closes_;
    }
    int saveRequests() const
    {
        std::lock_guard<std::mutex> hold(mutex_);
        return saveRequests_;
    }
    std::vector<bool> errorStates() const
    {
        std::lock_guard<std::mutex> hold(mutex_);
        return errorStates_;
    }
    int completionsGiven() const
    {
        std::lock_guard<std::mutex> hold(mutex_);
        return completionsGiven_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Pontrel::FormAnimationType> closes_;
    int saveRequests_ = 0;
    int completionsGiven_ = 0;
    std::vector<std::shared_ptr<Pontrel::NodeItem>> searchResults_;
    std::vector<bool> errorStates_;
};

// Makes its linked instances through the library as usual, then blocks
// the new instance's first save.
class BlockingLinkLibrary : public Pontrel::FormLibrary {
public:
    using Pontrel::FormLibrary::FormLibrary;

    std::shared_ptr<Pontrel::FormInstance> makeLinkedFormInstance(const std::shared_ptr<Pontrel::FormInstance>& sourceInstance,
                                                         const std::string& metadataJSON) override
    {
        auto made = Pontrel::FormLibrary::makeLinkedFormInstance(sourceInstance, metadataJSON);
        if (made && block) {
            block(made->nodeID()->getValue());
        }
        return made;
    }

    std::function<void(std::int64_t)> block;
};

class FormViewModelLoopbackBase : public FormsBridgeLoopbackTest<VelmorTest::FormResourcesLoopbackTest> {
protected:
    static constexpr std::chrono::seconds Patience{20};

    void startBridge()
    {
        ASSERT_NO_FATAL_FAILURE(startLoggedIn());
        Pontrel::FormItemFactory::install();
    }

    // Indexed below the library folder at the channel path, served and
    // downloaded.
    void downloadDocument(std::int64_t value, const std::string& bytes, const std::string& channelPath)
    {
        const NodeIDPtr id = indexDocument(value, channelPath);
        files.setDocument(value, bytes);
        const NodePtr node = store->getNodeFactory()->getNode(id);
        ASSERT_TRUE(node);
        const boost::shared_ptr<DownloadQueue> queue = store->getDownloadQueue();
        WorkQueue::sharedInstance().performOnMainWorkerThread(
            [id, queue, node] { queue->queueDownloadFor(id, RequestPriority::Normal, node, true); });
        ASSERT_TRUE(VelmorTest::pumpMainLoopUntil(
            [&] {
                const NodePtr found = store->getNodeFactory()->getNode(id);
                return !queue->isQueued(id) && found
                    && store->getNodeDataFactory()->getNodeDataInfoIfFileAndDataExist(found);
            },
            Patience));
    }

    // A library with its schema on the device and the packaged engine, so
    // that linked forms can be found and made.
    std::shared_ptr<Pontrel::FormLibrary> linkableLibrary(std::int64_t id, nlohmann::json configuration)
    {
        configuration["formEngineNodeId"] = 0;
        configuration["formSchemaNodeId"] = 900 + id;
        serveResourceLibrary(id, {{"formsConfiguration", configuration}});
        downloadDocument(900 + id, R"({"schema": 1})", "/Library folder/schema-" + std::to_string(id) + ".json");
        return Pontrel::NodeItem::construct<Pontrel::FormLibrary>(wrapped(library(id)), nullptr);
    }

    // Makes the forms source's next write of the instance's data fail: its
    // temporary file's place is taken by a folder.
    void blockSaving(std::int64_t value)
    {
        const auto target = source->getPathForInstanceData({}, NodeID::makeFormInstanceNodeID(value));
        boost::filesystem::create_directories(source->getDataFolder() / ("." + target.filename().string() + ".saving"));
    }

    static std::shared_ptr<Pontrel::NodeID> wrapped(const NodeIDPtr& id)
    {
        return std::make_shared<Pontrel::NodeID>(PontrelTest::boxOf(id));
    }

    std::shared_ptr<Pontrel::FormLibrary> libraryItem(std::int64_t id,
                                                      const nlohmann::json& configuration = nlohmann::json::object())
    {
        serveFormLibrary(id, {}, configuration);
        fetchLibraries();
        return Pontrel::NodeItem::construct<Pontrel::FormLibrary>(wrapped(library(id)), nullptr);
    }

    std::shared_ptr<Pontrel::FormInstance> instanceItem(std::int64_t value, const nlohmann::json& metadata,
                                                        const std::shared_ptr<Pontrel::FormLibrary>& form)
    {
        nlohmann::json json{{"name", "Form " + std::to_string(value)}, {"nodeType", "FILE"}, {"syncTime", 5},
                            {"metadata", metadata}};
        store->getNodeIndex()->writeNode(boost::make_shared<Node>(*NodeID::makeFormInstanceNodeID(value),
                                                                  JsonWrapper(json.dump()), store->getServer()),
                                         NodeIndex::NoMetadataMerge(), true);
        return Pontrel::NodeItem::construct<Pontrel::FormInstance>(wrapped(NodeID::makeFormInstanceNodeID(value)), form,
                                                                   form);
    }

    void keepServerPolicy()
    {
        store->getServer()->getConfig()->saveSecurityPolicy(
            SecurityPolicy::make(JsonWrapper::make(serverPolicy.policyJson())), "");
        ASSERT_TRUE(session->getSecurityPolicy()->getAllowAuditLogging());
    }

    // Sends the audit queue until the server holds entries with each part;
    // the texts it holds then.
    std::vector<std::string> auditTextsWith(const std::vector<std::string>& parts)
    {
        const AuditLogQueuePtr queue = store->getAuditLogQueue();
        std::vector<std::string> texts;
        EXPECT_TRUE(VelmorTest::pumpMainLoopUntil(
            [&] {
                queue->cycleLog();
                queue->sendQueue();
                texts.clear();
                for (const std::string& entry : audit.entries()) {
                    const auto json = nlohmann::json::parse(entry);
                    texts.push_back(json.value("actionType", "") + " " + json.value("actionMessage", ""));
                }
                return std::all_of(parts.begin(), parts.end(), [&](const std::string& part) {
                    return std::any_of(texts.begin(), texts.end(),
                                       [&](const std::string& text) { return text.find(part) != std::string::npos; });
                });
            },
            Patience));
        return texts;
    }

    VelmorTest::AuditLogModel audit{server, model};
    VelmorTest::SecurityPolicyModel serverPolicy{server, model};
    VelmorTest::FormAssignmentModel assignments{server, model};
    std::shared_ptr<RecordingFormView> view = std::make_shared<RecordingFormView>();
};

} // namespace PontrelFormsTest
