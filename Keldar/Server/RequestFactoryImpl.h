#pragma once
// RequestFactoryImpl: the session's request catalogue. Its only state is the
// weak reference to its session; each call reads the session's policy and
// the device location afresh, so any thread may call. Every request it makes
// carries the two location headers, written first so that a caller cannot
// replace them (the first value of a header wins); they are "0" when the
// policy does not allow location data. The catalogue operations build their
// request through makeRequest(path), so a subclass that makes other
// requests (a test's) still gets the catalogue's paths, bodies and time-outs.

#include "Keldar/Server/RequestFactory.h"
#include "Keldar/Server/ServerRef.h"

#include <boost/shared_ptr.hpp>

#include <string>

class Server;

class RequestFactoryImpl : public RequestFactory, public HasServerRef {
public:
    static constexpr const char* LatitudeHeader = "X-Velmor-Geolocation-Latitude";
    static constexpr const char* LongitudeHeader = "X-Velmor-Geolocation-Longitude";

    explicit RequestFactoryImpl(const boost::shared_ptr<Server>& server);
    ~RequestFactoryImpl() override;

    RequestPtr makeRequest(const std::string& path) override;
    RequestPtr makeRequest(const boost::shared_ptr<AuthTokenController>& controller) override;
    RequestPtr makeRequest(const IconID& icon) override;
    RequestPtr makeChannelNodeRequest(const NodeID& node) override;
    RequestPtr makeFileRequest(const NodeID& node) override;
    RequestPtr makeRequest(const boost::shared_ptr<SyncIndex>& index, bool newSyncList) override;
    RequestPtr makeRequest(const boost::shared_ptr<SyncAckQueue>& queue) override;
    RequestPtr makeRequest(const boost::shared_ptr<AuditLogQueue>& queue) override;
    RequestPtr makeRequest(const boost::shared_ptr<SyncLibraries>& libraries) override;
    RequestPtr makeSaveLibraryRequest(const boost::shared_ptr<Library>& library) override;
    RequestPtr makeDeleteLibraryRequest(const boost::shared_ptr<Library>& library) override;
    RequestPtr makeLibrarySyncStatusChangeRequest(const boost::shared_ptr<Library>& library,
                                                  bool shouldSync) override;
    RequestPtr addLibrary(const std::string& name, const std::string& description) override;
    RequestPtr makeDeviceLibrariesRequest() override;
    RequestPtr makeSaveDeviceLibrariesRequest(const std::string& json) override;
    RequestPtr makeRequest(const CreateOrUpdateFileRequest& upload) override;
    RequestPtr makeChannelNodeSizeRequest(const NodeID& node) override;
    RequestPtr makeAddNodeToLibraryRequest(const NodeID& libraryNode, const NodeID& node) override;
    RequestPtr makeBrowseRequest(const std::string& kind, const NodeID& node) override;
    RequestPtr makeBrowseRequest(const std::string& kind) override;

protected:
    // Adds the two location headers to a new request of the session.
    void addLocationHeaders(Request& request, const Server& server) const;
};
