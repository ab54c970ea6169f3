#pragma once
// RequestIOS2: the platform request, one core Request carried over HTTPS by
// libcurl. doStart() prepares the exchange on the caller's thread (URL,
// headers, the body opened now, the options) and hands it to one of the
// transfer threads (TransferRegistry), where RequestIOS2Delegate runs it
// and feeds the response into the core. It returns at once; the end of the
// exchange reaches the core as exactly one posted close.
//
// The core calls doStart() once, and disconnectAll_impl() after its close
// actions; neither takes a lock (the core never calls them at the same
// time). libcurl and OpenSSL stay behind the .cpp files.

#include "Keldar/Server/Request.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/ZyrInputStream.h"

#include <boost/shared_ptr.hpp>

#include <string>

class RequestIOS2Delegate;
struct CurlTransfer;

class RequestIOS2 : public Request {
public:
    RequestIOS2(const boost::shared_ptr<Server>& server, const std::string& path);
    ~RequestIOS2() override;

    // Throws Request::PostDataNotFound (before any thread exists) when the
    // body file cannot be opened.
    void doStart() override;
    // Releases the handle, its header list and the delegate; cancels nothing.
    void disconnectAll_impl() override;

    // The easy handle and header list of the current exchange (urlRequest
    // and urlConnection of the design in one).
    boost::shared_ptr<CurlTransfer> urlConnection;
    boost::shared_ptr<RequestIOS2Delegate> nsDelegate;
    // The POST body stream, kept until destruction.
    ZyrInputStreamPtr bodyStream;

private:
    void startRequest(const boost::shared_ptr<CurlTransfer>& transfer);
    // Ends the exchange as failed without running it.
    void failWithoutStarting(const std::string& reason);
};
