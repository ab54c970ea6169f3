#pragma once
// The forms source's end-to-end fixture: a real login against the loopback
// device-API server, the data store's folder in the test's scratch data
// folder with encryption on, the libraries' records fetched by the real
// synchronised libraries, and the real Lucene++ node index.

#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeSource/FormsSourceImpl.h"
#include "Keldar/Data/NodeSource/NodeIndex.h"
#include "Keldar/Data/NodeSource/SyncLibrariesImpl.h"
#include "Keldar/Data/tests/SyncControllerRecorder.h"
#include "Keldar/JSON/JsonWrapper.h"
#include "Keldar/ServerConfig.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/tests/BrowseLoopbackTestSupport.h"
#include "Ostrum/Task/WorkQueue.h"
#include "TestSupport/Loopback/FileDownloadModel.h"
#include "TestSupport/Loopback/SyncLibrariesModel.h"
#include "TestSupport/MainLoopHelpers.h"

#include <boost/make_shared.hpp>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace VelmorTest {

// The production source, counting the reads of the settings that decide a
// library's submenus.
class CountingFormsSource : public FormsSourceImpl {
public:
    using FormsSourceImpl::FormsSourceImpl;

    bool usesDraftsFolder(NodeIDPtr library) override
    {
        ++settingReads;
        return FormsSourceImpl::usesDraftsFolder(library);
    }
    bool usesSubmittedFolder(NodeIDPtr library) override
    {
        ++settingReads;
        return FormsSourceImpl::usesSubmittedFolder(library);
    }
    bool allowSearch(NodeIDPtr library) override
    {
        ++settingReads;
        return FormsSourceImpl::allowSearch(library);
    }
    NodeIDPtr getFormUploadFolderNodeIdPtr(NodeIDPtr library, const std::string& state) override
    {
        ++settingReads;
        return FormsSourceImpl::getFormUploadFolderNodeIdPtr(library, state);
    }

    NodeIDListPtr listFormsInLibraryMatching(std::int64_t library, const std::string& state,
                                             QueryPtr extraQuery) override
    {
        if (failQueries) {
            throw std::runtime_error("index closed");
        }
        return FormsSourceImpl::listFormsInLibraryMatching(library, state, extraQuery);
    }

    std::atomic<int> settingReads{0};
    std::atomic<bool> failQueries{false};
};

class QuietSyncs : public SyncControllerRecorder {
public:
    void syncRequested(bool) override {}
};

class FormsSourceLoopbackTest : public LoggedInLoopbackTest {
protected:
    ~FormsSourceLoopbackTest() override
    {
        source.reset();
        libraries_.reset();
        closeStore();
        stopSession();
    }

    void start()
    {
        DataStoreImpl::Makers makers = DataStoreImpl::defaultMakers();
        const boost::shared_ptr<QuietSyncs> syncs = appController;
        makers.syncController = syncControllerMaker;
        if (!makers.syncController) {
            makers.syncController = [syncs](const DataStorePtr&) { return syncs; };
        }
        makers.formsSource = [](const DataStorePtr& store) -> FormsSourcePtr {
            const boost::shared_ptr<CountingFormsSource> made = boost::make_shared<CountingFormsSource>(store);
            made->subscribeToEvents();
            return made;
        };
        ASSERT_NO_FATAL_FAILURE(loginAndOpenStore(makers));
        ASSERT_NO_FATAL_FAILURE(takeSources());
    }

    void reopenStore()
    {
        source.reset();
        libraries_.reset();
        closeStore();
        ASSERT_NO_FATAL_FAILURE(openStore());
        ASSERT_NO_FATAL_FAILURE(takeSources());
    }

    void takeSources()
    {
        source = boost::dynamic_pointer_cast<CountingFormsSource>(store->getFormsSource());
        ASSERT_TRUE(source) << "the store makes its forms source";
        libraries_ = boost::dynamic_pointer_cast<SyncLibrariesImpl>(store->getSyncLibraries());
        ASSERT_TRUE(libraries_);
    }

    // A form library record with these extra keys and, when given, this
    // forms configuration.
    void serveFormLibrary(std::int64_t id, const nlohmann::json& onRecord,
                          const nlohmann::json& configuration = nlohmann::json(),
                          const std::vector<std::int64_t>& channelNodes = {})
    {
        nlohmann::json record
            = nlohmann::json::parse(SyncLibrariesModel::record(id, "Forms " + std::to_string(id), channelNodes, "FORM"));
        if (onRecord.is_object()) {
            record.update(onRecord);
        }
        if (!configuration.is_null()) {
            record["formsConfiguration"] = configuration;
        }
        librariesModel.setLibrary(record.dump());
        served_.push_back(id);
    }

    // Fetches the served records as a sync's library phase does.
    void fetchLibraries()
    {
        librariesModel.setSynced(served_);
        const std::size_t before = phase->count("librariesDone");
        const SyncLibrariesImplPtr target = libraries_;
        const boost::shared_ptr<SyncController> controller = phase;
        WorkQueue::sharedInstance().performOnMainWorkerThread([target, controller] { target->sync(controller); });
        ASSERT_TRUE(pumpMainLoopUntil([&] { return phase->count("librariesDone") == before + 1; }, std::chrono::seconds(30)));
    }

    // A form instance as a sync indexes it: its server metadata, sync time
    // and, when given, the folder it is filed in.
    void indexInstance(std::int64_t value, const nlohmann::json& metadata, long long syncTime = 5,
                       std::optional<long long> folder = std::nullopt)
    {
        nlohmann::json json{{"name", "Form " + std::to_string(value)}, {"nodeType", "FILE"}, {"syncTime", syncTime},
                            {"metadata", metadata}};
        if (folder) {
            json["channelParent"] = *folder;
        }
        const NodePtr node = boost::make_shared<Node>(*NodeID::makeFormInstanceNodeID(value), JsonWrapper(json.dump()),
                                                      store->getServer());
        store->getNodeIndex()->writeNode(node, NodeIndex::NoMetadataMerge(), true);
    }

    void setLoginName(const std::string& name) { store->getServer()->getConfig()->setServerLoginName(name); }

    static NodeIDPtr library(std::int64_t id) { return NodeID::makeFormLibraryNodeID(id); }
    static NodeIDPtr submenu(std::int64_t value) { return NodeID::make(NodeClasses::FormSubmenu, value); }

    SyncLibrariesModel librariesModel{server, model};
    boost::shared_ptr<SyncControllerRecorder> phase = boost::make_shared<SyncControllerRecorder>();
    boost::shared_ptr<QuietSyncs> appController = boost::make_shared<QuietSyncs>();
    // The store's sync controller when a test sets it before start; else
    // appController, which never syncs.
    std::function<boost::shared_ptr<SyncController>(const DataStorePtr&)> syncControllerMaker;
    boost::shared_ptr<CountingFormsSource> source;

private:
    SyncLibrariesImplPtr libraries_;
    std::vector<std::int64_t> served_;
};

// The forms source with a form library's documents in the node index and
// their data served by the loopback server's document endpoint.
class FormResourcesLoopbackTest : public FormsSourceLoopbackTest {
protected:
    ~FormResourcesLoopbackTest() override { files.openGate(); }

    // A synchronised document the index knows, with no data file yet; with
    // a path, a document below the library folder 800 at that channel path.
    NodeIDPtr indexDocument(std::int64_t value, const std::string& channelPath = "")
    {
        nlohmann::json json{{"name", "Doc " + std::to_string(value)}, {"nodeType", "FILE"}, {"syncTime", 5},
                            {"channelParent", 300}};
        if (!channelPath.empty()) {
            // The server names the document plainly; its channel path may
            // be encoded.
            std::string name = channelPath.substr(channelPath.rfind('/') + 1);
            for (std::size_t at = name.find("%20"); at != std::string::npos; at = name.find("%20")) {
                name.replace(at, 3, " ");
            }
            json["name"] = name;
            json["channelPath"] = channelPath;
            json["channelParent"] = 800;
            json["nsthread"] = 1;
            json["nsleft"] = ++nextLeft;
            json["nsright"] = ++nextLeft;
        }
        const NodeIDPtr id = NodeID::makeChannelNodeID(value);
        store->getNodeIndex()->writeNode(boost::make_shared<Node>(*id, JsonWrapper(json.dump()), store->getServer()),
                                         NodeIndex::NoMetadataMerge(), true);
        return id;
    }

    // A form library whose documents lie below the folder 800.
    void serveResourceLibrary(std::int64_t id, const nlohmann::json& onRecord)
    {
        const nlohmann::json json{{"name", "Library folder"}, {"nodeType", "FOLDER"}, {"syncTime", 5},
                                  {"nsthread", 1}, {"nsleft", 1}, {"nsright", 1000}};
        store->getNodeIndex()->writeNode(
            boost::make_shared<Node>(*NodeID::makeChannelNodeID(800), JsonWrapper(json.dump()), store->getServer()),
            NodeIndex::NoMetadataMerge(), true);
        serveFormLibrary(id, onRecord, nlohmann::json(), {800});
        ASSERT_NO_FATAL_FAILURE(fetchLibraries());
    }

    FileDownloadModel files{server, model};
    long long nextLeft = 1;
};

} // namespace VelmorTest
