#include "Keldar/ServerModelImpl/DeviceLibraryManagementController.h"

#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/DeviceLibraries.h"
#include "Keldar/Data/DeviceLibrary.h"
#include "Keldar/Data/Node.h"
#include "Keldar/JSON/JsonProcessor.h"
#include "Keldar/Server/Server.h"

#include <boost/make_shared.hpp>

#include <utility>

namespace ServerModel {

namespace {

// What the server said about the node, shared by the two handlers; -1
// until known.
struct NodeSizeRequest {
    std::int64_t size = -1;
    std::int64_t librarySizeCap = -1;
};

constexpr std::int64_t kBytesPerMegabyte = 1048576;

} // namespace

DeviceLibraryManagementController::DeviceLibraryManagementController(const boost::shared_ptr<::Server>& server) : DeviceLibraryManagementControllerBase(server) {}

DeviceLibraryManagementController::~DeviceLibraryManagementController() = default;

void DeviceLibraryManagementController::checkNodeSizeAgainstLibrary(std::int64_t libraryId,
                                                                    const boost::shared_ptr<Node>& node,
                                                                    NodeSizeCallback callback)
{
    const boost::shared_ptr<::Server> server = getServer();
    if (!server) {
        return;
    }
    const auto sharedCallback = boost::make_shared<NodeSizeCallback>(std::move(callback));
    const auto record = boost::make_shared<NodeSizeRequest>();

    const RequestPtr request = server->getRequestFactory()->makeChannelNodeSizeRequest(node->getID());
    JsonProcessor::make(request, [record](const JsonWrapperPtr& answer) {
        if (answer->hasKey("librarysizecap")) {
            record->librarySizeCap = answer->getInt64_t("librarysizecap") * kBytesPerMegabyte;
        }
        if (answer->hasKey("size")) {
            record->size = answer->getInt64_t("size");
        }
    });
    // The request lives in the session's queue: it holds the session weakly.
    const boost::weak_ptr<::Server> weakServer = server;
    request->getSignals().closed.connect([weakServer, libraryId, node, record, sharedCallback](const RequestPtr&) {
        const boost::shared_ptr<::Server> session = weakServer.lock();
        const DataStorePtr dataStore = session ? session->getDataStore() : DataStorePtr();
        if (!dataStore) {
            return;
        }
        const boost::shared_ptr<DeviceLibrary> library = dataStore->getDeviceLibraries()->getDeviceLibrary(libraryId);
        if (!library) {
            return;
        }
        const std::int64_t nodeSize = record->size != -1 ? record->size : node->getSizeBytes();
        (*sharedCallback)(nodeSize, library->getSize(), record->librarySizeCap);
    });
    request->enqueue(RequestPriority::Normal);
}

} // namespace ServerModel
