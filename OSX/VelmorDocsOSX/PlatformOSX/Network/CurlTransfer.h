#pragma once
// The libcurl side of one exchange: the easy handle with its header list
// and error buffer. Private to the transport's own sources (it brings in
// curl.h). Made by RequestIOS2::doStart on the caller's thread; used only by
// the transfer thread while the exchange runs; released with the request's
// urlConnection (after the close) or with the delegate, whichever is last.

#include <curl/curl.h>

#include <cstdint>
#include <string>

struct CurlTransfer {
    CurlTransfer();
    ~CurlTransfer();
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    // Host name or IP literal the server's certificate must name.
    std::string peerHost;
    // scheme://host:port, the connections it may reuse.
    std::string origin;
    // Body bytes announced in Content-Length (POST only).
    std::uint64_t bodyLength = 0;
    bool post = false;
    bool bodyInMemory = false;
};

// curl_global_init once per process and the check that libcurl carries an
// OpenSSL 3 backend (logged at ERROR when not); whether requests may start.
bool curlTransportReady();
