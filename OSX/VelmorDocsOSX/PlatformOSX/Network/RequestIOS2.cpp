#include "OSX/VelmorDocsOSX/PlatformOSX/Network/RequestIOS2.h"

#include "OSX/VelmorDocsOSX/PlatformOSX/Network/CurlTransfer.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/RequestIOS2Delegate.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Network/TransferRegistry.h"
#include "Ostrum/Debug/Channel.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>

#include <mutex>
#include <strings.h>

namespace {

const char* const kRequestIOS2Channel = "RequestIOS2";

// A day: the connect time-out includes the TLS handshake, which a trust
// prompt may hold; the watchdog bounds the wait for the response instead.
constexpr long kConnectTimeoutSeconds = 24 * 3600;
constexpr long kReceiveBufferSize = 256 * 1024;

// The host name (or IP literal, without brackets) the certificate must
// name, and the scheme, host and port that decide which connections an
// exchange may reuse.
void readPeer(const std::string& url, std::string& host, std::string& origin)
{
    CURLU* parsed = curl_url();
    if (parsed && curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char* part = nullptr;
        if (curl_url_get(parsed, CURLUPART_HOST, &part, 0) == CURLUE_OK) {
            host = part;
            curl_free(part);
        }
        std::string scheme;
        if (curl_url_get(parsed, CURLUPART_SCHEME, &part, 0) == CURLUE_OK) {
            scheme = part;
            curl_free(part);
        }
        std::string port;
        if (curl_url_get(parsed, CURLUPART_PORT, &part, CURLU_DEFAULT_PORT) == CURLUE_OK) {
            port = part;
            curl_free(part);
        }
        origin = scheme + "://" + host + ":" + port;
    }
    curl_url_cleanup(parsed);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
}

} // namespace

bool curlTransportReady()
{
    static const bool ready = [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            ZYR_ERROR(kRequestIOS2Channel, "libcurl could not be initialised; no request will start");
            return false;
        }
        const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
        const std::string backend = info && info->ssl_version ? info->ssl_version : "";
        // The trust decision is taken in OpenSSL's verify callback.
        if (backend.rfind("OpenSSL/3.", 0) != 0) {
            ZYR_ERROR(kRequestIOS2Channel, "libcurl's TLS backend is \"{0}\", not OpenSSL 3; no request will start", backend);
            return false;
        }
        return true;
    }();
    return ready;
}

CurlTransfer::CurlTransfer()
    : easy(curl_easy_init())
{
}

CurlTransfer::~CurlTransfer()
{
    if (easy)
        curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
}

RequestIOS2::RequestIOS2(const boost::shared_ptr<Server>& server, const std::string& path)
    : Request(server, path)
{
}

RequestIOS2::~RequestIOS2()
{
    if (nsDelegate) {
        ZYR_ERROR(kRequestIOS2Channel, "Destroying RequestIOS2 while nsDelegate still set! {0}", nsDelegate->description());
        nsDelegate.reset();
    }
    bodyStream.reset();
    urlConnection.reset();
}

void RequestIOS2::doStart()
{
    if (!curlTransportReady()) {
        failWithoutStarting("HTTPS is not available: libcurl has no OpenSSL 3 backend");
        return;
    }
    auto transfer = boost::make_shared<CurlTransfer>();
    CURL* easy = transfer->easy;
    if (!easy) {
        failWithoutStarting("libcurl could not make a transfer");
        return;
    }
    readPeer(getUrl(), transfer->peerHost, transfer->origin);
    transfer->post = isPost();

    // Opened now, so a missing body file leaves doStart before any thread.
    if (transfer->post && !hasPostDataInMemory()) {
        InputStreamPtr input = getPostDataStream();
        boost::system::error_code error;
        const auto size = boost::filesystem::file_size(getScrambledPostDataFile(), error);
        if (error)
            BOOST_THROW_EXCEPTION(PostDataNotFound());
        // Counter mode: the file's size is its plaintext size.
        transfer->bodyLength = static_cast<std::uint64_t>(size);
        bodyStream = boost::make_shared<ZyrInputStream>(input, getPostProgress(), getScrambledPostDataFile());
    } else if (transfer->post) {
        transfer->bodyInMemory = true;
        transfer->bodyLength = getPostDataInMemory().size();
    }

    for (const auto& [name, value] : getRequestHeaders()) {
        if (transfer->post && strcasecmp(name.c_str(), "Content-Type") == 0)
            continue;
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        transfer->headers = curl_slist_append(transfer->headers, line.c_str());
    }
    if (transfer->post)
        transfer->headers = curl_slist_append(transfer->headers, ("Content-Type: " + getPostDataType()).c_str());
    transfer->headers = curl_slist_append(transfer->headers, "Expect:");

    curl_easy_setopt(easy, CURLOPT_URL, getUrl().c_str());
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headers);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_VERBOSE, 0L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->errorBuffer);
    // Larger pieces per call into the core: fewer per-chunk steps.
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    // The verify callback checks the host name itself.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 0L);
    // The trust decision evaluates the chain against anchors of its own, so
    // libcurl's CA bundle would never be consulted; loading it anyway parses
    // every system certificate on each handshake (tens of ms of CPU).
    curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    // No TLS session resumption: a resumed handshake skips the verify
    // callback, and every new connection must be decided anew.
    curl_easy_setopt(easy, CURLOPT_SSL_SESSIONID_CACHE, 0L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    if (getTimeout() > 0) {
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(getTimeout()));
    }
    if (transfer->post) {
        // A POST is not idempotent: libcurl re-sends a request whose reused
        // connection dies before any answer, which could run a server action
        // twice. On a connection of its own nothing is re-sent.
        curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(transfer->bodyLength));
        if (transfer->bodyInMemory)
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, getPostDataInMemory().data());
    } else {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }

    urlConnection = transfer;
    startRequest(transfer);
}

void RequestIOS2::startRequest(const boost::shared_ptr<CurlTransfer>& transfer)
{
    if (nsDelegate)
        nsDelegate->cleanup();
    auto self = boost::static_pointer_cast<RequestIOS2>(shared_from_this());
    auto delegate = boost::make_shared<RequestIOS2Delegate>(self);
    nsDelegate = delegate;
    ZyrInputStreamPtr body = bodyStream;
    if (body)
        body->open();
    TransferRegistry::Exchange exchange;
    exchange.delegate = delegate;
    exchange.origin = transfer->origin;
    exchange.perform = [delegate, transfer, body](void* multi) { delegate->perform(multi, transfer, body); };
    exchange.finish = [delegate] { delegate->finish(); };
    if (!TransferRegistry::sharedInstance().start(std::move(exchange))) {
        delegate->cleanup();
        RequestIOS2Delegate::postFailure(self, RequestIOS2Delegate::AbortText);
    }
}

void RequestIOS2::failWithoutStarting(const std::string& reason)
{
    RequestIOS2Delegate::postFailure(shared_from_this(), reason);
}

void RequestIOS2::disconnectAll_impl()
{
    nsDelegate.reset();
    urlConnection.reset();
}
