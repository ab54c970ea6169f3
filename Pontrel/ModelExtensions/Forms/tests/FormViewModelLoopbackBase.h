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
#include "Pontrel/ModelExtensions/Forms/NavigateToFormInstanceEvent.h"
#include "Pontrel/ModelExtensions/Forms/tests/FormsBridgeLoopbackTest.h"
#include "Pontrel/Managers/UserDatabaseManager.h"
#include "Pontrel/application/ApplicationServices.h"
#include "Pontrel/application/Managers.h"
#include "Pontrel/application/BridgeEventBus.h"
#include "Pontrel/generated/Wrappers/Nodes.h"
#include "Pontrel/generated/Wrappers/Sequences.h"
#include "Pontrel/generated/Wrappers/ServerModel_UsersAndGroups.h"
#include "Pontrel/tests/BridgeTestSupport.h"

#include "Keldar/Data/DownloadQueue.h"
#include "Keldar/Data/NodeData/NodeDataFactory.h"
#include "Keldar/Data/NodeData/NodeDataInfo.h"
#include "Keldar/Data/NodeFactory.h"
#include "Keldar/Security/AuditLogQueue.h"
#include "Keldar/Workflow/LoginStatus.h"
#include "Ostrum/EventBus.h"
#include "Keldar/ServerModelImpl/SecurityPolicy.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/FormsSourceLoopbackTest.h"
#include "TestSupport/Loopback/AuditLogModel.h"
#include "TestSupport/Loopback/FormAssignmentModel.h"
#include "TestSupport/Loopback/SecurityPolicyModel.h"

#include "Halvik/Async/Subscriptions.h"

#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace PontrelFormsTest {

// The login as the workflow announces it (these fixtures sign in below the
// workflow): the user manager then fetches the server's directory. True
// once the manager finds the user there, the caller's loop turning.
inline bool announceLoginAndAwaitDirectoryUser(const std::string& username,
                                               const std::function<bool(const std::function<bool()>&)>& turnUntil)
{
    const auto manager = Pontrel::ApplicationServices::instance()->managers->userDatabaseManager;
    EventBus::sharedInstance().raise(boost::make_shared<LoginStatus::LoginSuccess>(nullptr), DispatchType::WorkerThread);
    const auto stored = Pontrel::UserAndGroupSearchRequest::make();
    stored->setType(Pontrel::UserSearchType::UsersOnly);
    stored->setSearchTerm(username);
    const std::function<bool()> found = [&] {
        const auto answer = manager->search(stored);
        return static_cast<bool>(answer && answer->hasList() && answer->getList()->toArray().size() == 1);
    };
    return turnUntil(found);
}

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

    // Two libraries that file drafts and submissions in folders of their
    // own: the first syncs drafts to the server, the second keeps them.
    std::pair<std::shared_ptr<Pontrel::FormLibrary>, std::shared_ptr<Pontrel::FormLibrary>> draftLibraries(
        std::int64_t syncingId, std::int64_t keepingId)
    {
        nlohmann::json configuration{{"formDraftFolderId", 15}, {"formSubmissionFolderId", 88}, {"syncDrafts", true}};
        auto syncing = libraryItem(syncingId, configuration);
        configuration["syncDrafts"] = false;
        return {std::move(syncing), libraryItem(keepingId, configuration)};
    }

    // The start-up options of an instance stored with data {"a":1} and
    // uuid "u-3", in a library that syncs drafts, started in the normal
    // mode with schema {"schema":1} by the login "field.clerk".
    static void expectStartupOptions(const nlohmann::json& options, Pontrel::FormLibrary& form,
                                     Pontrel::FormInstance& instance)
    {
        std::set<std::string> keys;
        for (const auto& item : options.items()) {
            keys.insert(item.key());
        }
        EXPECT_EQ(keys, (std::set<std::string>{"appVersion", "configuration", "data", "formName", "isDebugMode",
                                               "metadata", "pendingUpload", "runMode", "schema", "user", "username"}));
        EXPECT_EQ(options["schema"], "{\"schema\":1}");
        EXPECT_EQ(options["data"], "{\"a\":1}");
        EXPECT_EQ(options["runMode"], "Normal");
        EXPECT_EQ(options["username"], "field.clerk");
        EXPECT_EQ(options["formName"], form.title());
        EXPECT_TRUE(options["isDebugMode"].is_boolean());
        EXPECT_EQ(options["pendingUpload"], instance.nodeNeedsSync());
        EXPECT_TRUE(options["user"].is_object()) << options["user"];
        ASSERT_TRUE(options["configuration"].is_string()) << options["configuration"];
        const auto configuration = nlohmann::json::parse(options["configuration"].get<std::string>());
        EXPECT_EQ(configuration.value("syncDrafts", false), true) << configuration;
        EXPECT_EQ(nlohmann::json::parse(options["metadata"].get<std::string>()).value("uuid", ""), "u-3");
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

    // The navigations to form instances the application's bus carries.
    class Navigations {
    public:
        Navigations()
        {
            heard_.subscribe(Pontrel::ApplicationServices::instance()->eventBus->navigateToFormInstance,
                             [this](const std::shared_ptr<Pontrel::NavigateToFormInstanceEvent>& event) {
                                 std::lock_guard<std::mutex> hold(mutex_);
                                 seen_.push_back(event);
                             });
        }
        std::vector<std::shared_ptr<Pontrel::NavigateToFormInstanceEvent>> seen() const
        {
            std::lock_guard<std::mutex> hold(mutex_);
            return seen_;
        }

    private:
        mutable std::mutex mutex_;
        std::vector<std::shared_ptr<Pontrel::NavigateToFormInstanceEvent>> seen_;
        Halvik::Subscriptions heard_;
    };

    // Once the server holds a submission entry of each expected form
    // ("Form <number> submitted"), the submission entries it holds, by form.
    std::map<std::string, std::string> submissionsOnServer(const std::set<std::string>& expected)
    {
        std::map<std::string, std::string> found;
        for (const auto& text : auditTextsWith(std::vector<std::string>(expected.begin(), expected.end()))) {
            if (text.rfind("form_submit ", 0) == 0) {
                found[text.substr(12, text.find(" submitted") + 10 - 12)] = text;
            }
        }
        return found;
    }

    // One row of a save request's table: the instance, its stored state and
    // library, the request, and what comes of it.
    struct SaveRow {
        const char* name;
        std::int64_t value;
        const char* storedState;
        std::shared_ptr<Pontrel::FormLibrary> form;
        const char* saveType;
        const char* state;
        bool started;
        std::optional<std::string> error;
        bool submits;
        std::optional<bool> needsToSync;
    };

    VelmorTest::AuditLogModel audit{server, model};
    VelmorTest::SecurityPolicyModel serverPolicy{server, model};
    VelmorTest::FormAssignmentModel assignments{server, model};
    std::shared_ptr<RecordingFormView> view = std::make_shared<RecordingFormView>();
};

} // namespace PontrelFormsTest
