#pragma once
// RequestFactory: the request catalogue of one server session. Every request
// to the server is made here: the server-relative path, the JSON body where
// the operation has one, the time-out and the standard headers. It only
// builds: nothing is queued, sent or given a priority. Abstract; the session
// owns one RequestFactoryImpl. Any thread may call.
//
// Every operation returns a new request the caller owns, or an empty pointer
// when the session is gone or shut down (an operation that sets a body or a
// time-out then fails with Zyr::NullPointerException).

#include "Keldar/Server/Request.h"

#include <boost/shared_ptr.hpp>

#include <string>

class AuditLogQueue;
class AuthTokenController;
class CreateOrUpdateFileRequest;
class IconID;
class Library;
class NodeID;
class SyncAckQueue;
class SyncIndex;
class SyncLibraries;

class RequestFactory {
public:
    virtual ~RequestFactory();

    // The path as given; the caller may add a body (then it is a POST).
    virtual RequestPtr makeRequest(const std::string& path) = 0;
    // LoginPath with LoginTimeoutSeconds; the token controller adds the body.
    virtual RequestPtr makeRequest(const boost::shared_ptr<AuthTokenController>& controller) = 0;
    // A server icon by its numeric id.
    virtual RequestPtr makeRequest(const IconID& icon) = 0;
    virtual RequestPtr makeChannelNodeRequest(const NodeID& node) = 0;
    virtual RequestPtr makeFileRequest(const NodeID& node) = 0;
    // One page of the server's change list.
    virtual RequestPtr makeRequest(const boost::shared_ptr<SyncIndex>& index, bool newSyncList) = 0;
    // Node acknowledgements; the queue adds the body.
    virtual RequestPtr makeRequest(const boost::shared_ptr<SyncAckQueue>& queue) = 0;
    // One audit-log batch; the queue adds the body.
    virtual RequestPtr makeRequest(const boost::shared_ptr<AuditLogQueue>& queue) = 0;
    // The libraries list of a sync.
    virtual RequestPtr makeRequest(const boost::shared_ptr<SyncLibraries>& libraries) = 0;
    // Posts the library's whole JSON object.
    virtual RequestPtr makeSaveLibraryRequest(const boost::shared_ptr<Library>& library) = 0;
    virtual RequestPtr makeDeleteLibraryRequest(const boost::shared_ptr<Library>& library) = 0;
    virtual RequestPtr makeLibrarySyncStatusChangeRequest(const boost::shared_ptr<Library>& library,
                                                          bool shouldSync) = 0;
    virtual RequestPtr addLibrary(const std::string& name, const std::string& description) = 0;
    virtual RequestPtr makeDeviceLibrariesRequest() = 0;
    // Posts the JSON text unchanged.
    virtual RequestPtr makeSaveDeviceLibrariesRequest(const std::string& json) = 0;
    // The pre-upload or the upload phase, as the item stands; the upload
    // code adds the multipart body.
    virtual RequestPtr makeRequest(const CreateOrUpdateFileRequest& upload) = 0;
    virtual RequestPtr makeChannelNodeSizeRequest(const NodeID& node) = 0;
    virtual RequestPtr makeAddNodeToLibraryRequest(const NodeID& libraryNode, const NodeID& node) = 0;
    // "/device/browse/<kind>/<id>".
    virtual RequestPtr makeBrowseRequest(const std::string& kind, const NodeID& node) = 0;
    // "/device/browse/<kind>".
    virtual RequestPtr makeBrowseRequest(const std::string& kind) = 0;

    static constexpr const char* LoginPath = "/device/authorization/login";
    static constexpr int LoginTimeoutSeconds = 60;
    static constexpr int UploadTimeoutSeconds = 3600;
};

using RequestFactoryPtr = boost::shared_ptr<RequestFactory>;
