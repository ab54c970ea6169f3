#pragma once
// ServerModel::DeviceLibraryManagementController: the controller the server session makes for
// the device-library management endpoints: the generated endpoints, and
// the size check of a node against a device library. It keeps only a weak
// reference to the session, so once the session is gone every operation
// returns an empty request (or does nothing). Any thread may call.

#include "Keldar/Generated/ServerModel/DeviceLibraryManagementControllerBase.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <functional>

class Node;

namespace ServerModel {

class DeviceLibraryManagementController : public DeviceLibraryManagementControllerBase {
public:
    // The node's size and the library's present size, in bytes, and the
    // library size cap in bytes (-1 when the server gave none).
    using NodeSizeCallback = std::function<void(std::int64_t nodeSize, std::int64_t librarySize,
                                                std::int64_t librarySizeCap)>;

    explicit DeviceLibraryManagementController(const boost::shared_ptr<::Server>& server);
    virtual ~DeviceLibraryManagementController();

    // Asks the server for the node's size and the library size cap and
    // returns at once. When the request has closed, successful or not, the
    // callback gets the server's size (else the node's own) with the device
    // library's size and the cap, at most once, on the thread that closes
    // the request. No callback without a session, a data store or a device
    // library of that id.
    void checkNodeSizeAgainstLibrary(std::int64_t libraryId, const boost::shared_ptr<Node>& node,
                                     NodeSizeCallback callback);
};

using DeviceLibraryManagementControllerPtr = boost::shared_ptr<DeviceLibraryManagementController>;

} // namespace ServerModel
