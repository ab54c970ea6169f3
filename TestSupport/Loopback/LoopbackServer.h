#pragma once
// LoopbackServer: an HTTPS server inside the test process, for tests that
// talk to "the server". HTTP/1.1 over TLS (Boost.Beast over Asio SSL) on
// 127.0.0.1 at an ephemeral port, served by one I/O thread. Requests are
// parsed with Content-Length or chunked bodies; replies are scripted per
// method and path (status, headers in the given order and case, a body sent
// whole, chunked or in paced pieces) and can carry faults: never answer,
// close in the middle of the body, stall, or (server-wide) present a
// certificate from an unknown CA or close each connection once it has been
// idle for a while after a reply. Every request is recorded (method, target,
// headers, body) and accepted connections, handshakes and request lines are
// counted, so a test can see what left the client. A second plain listener, for redirect targets,
// only counts the connections it accepts.
//
// Certificates are made for each server (TestCertificates); anchorFile() is
// the PEM of the root that signs the normal leaf. Which certificate a
// connection presents is chosen when it is accepted (setCertificateKind), so
// a test can switch between the kinds from one connection to the next; a
// switch also ends the connections made before it, as a server restarted
// with another certificate would: idle ones are closed, and a further
// request that still arrives on one is dropped unanswered (the client's
// retry on a fresh connection is what gets counted and recorded). So a
// client that keeps connections open meets the new certificate on its next
// exchange.
//
// Handlers and hooks run on the I/O thread, one at a time; everything else
// may be called from any thread. The server stops, joining its thread, when
// destroyed, and by itself when its lifetime (a few minutes) has passed, so
// a forgotten server never outlives a hung test for long.

#include <boost/filesystem/path.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace VelmorTest {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct RecordedRequest {
    std::string method;
    std::string target;
    HeaderList headers;        // as received, in order
    std::string body;          // empty when the route does not keep bodies
    std::uint64_t bodyBytes = 0;
    bool complete = false;     // the whole announced body arrived
    std::string serverName;    // the host name the TLS handshake named (SNI), or empty
    bool hasHeader(const std::string& name) const;
    // The first value of the header, matched regardless of case.
    std::optional<std::string> header(const std::string& name) const;
};

struct Reply {
    int status = 200;
    HeaderList headers;        // sent in this order and case; framing is added
    std::string body;
    // Above 0: a body of that many bytes of patternBytes() instead of `body`.
    std::uint64_t generatedSize = 0;
    bool chunked = false;      // Transfer-Encoding: chunked, else Content-Length
    std::size_t pieceSize = 0; // bytes per write (and chunk); 0: 64 KiB
    std::chrono::milliseconds pause{0}; // before every piece but the first
    // Informational blocks ("HTTP/1.1 1xx" with these headers) sent before
    // the final head, one per entry.
    std::vector<std::pair<int, HeaderList>> informational;

    // Faults.
    bool neverAnswer = false;                     // read the request, then stay silent
    bool closeWithoutAnswer = false;              // read the request, then drop the connection
    std::optional<std::uint64_t> announcedLength; // Content-Length sent instead of the real size
    std::optional<std::uint64_t> closeAfter;      // drop the connection after that many body bytes
    std::optional<std::uint64_t> stallAfter;      // send nothing more after that many body bytes

    // Held: the answer waits until `until` returns true (asked every few
    // milliseconds, at most two minutes) and is then the one `then` makes.
    // Unlike a handler that blocks, it leaves the I/O thread to the other
    // connections, as a server with one slow answer does.
    struct Hold {
        std::function<bool()> until;
        std::function<Reply()> then;
    };
    std::shared_ptr<const Hold> held;

    static Reply text(int status, std::string body, HeaderList headers = {});
};

using Handler = std::function<Reply(const RecordedRequest&)>;

struct LoopbackWebSocketHub;

// The certificate a connection presents. Leaves name IP 127.0.0.1 and
// "localhost" unless said otherwise; every kind is made once per server.
enum class CertificateKind {
    TestRoot,           // the normal leaf, signed by the test root (anchorFile)
    TestRootOther,      // a second, different leaf signed by the test root
    UnknownCa,          // a leaf of a CA no client trusts (setWrongCertificate)
    Ca1,                // a leaf signed by the "ca1" CA (writeCa1Der)
    Ca1Other,           // the other leaf signed by "ca1"
    SelfSigned,         // a self-signed leaf, CN "127.0.0.1"
    SelfSignedOther,    // a second self-signed leaf, CN "127.0.0.1"
    FilesInvalid,       // signed by the test root, naming only "files.invalid"
    CorruptedSignature, // the test root's leaf with a byte of its signature changed
    ChosenSubject,      // signed by the test root, subject from setChosenSubject
};

// One attribute of a chosen subject; sameRdnAsPrevious joins it to the
// previous attribute's relative distinguished name (a multi-valued RDN).
struct SubjectEntry {
    std::string type; // short name: "CN", "L", "ST", "O", "OU", "C", "street", ...
    std::string value;
    bool sameRdnAsPrevious = false;
};

struct RouteOptions {
    bool keepBody = true; // false: bodies are only counted (large uploads)
    // Runs on the I/O thread after the request head and before the body is
    // read; a test may block here to hold the upload back.
    std::function<void(const RecordedRequest&)> beforeBody;
    // Drops the connection once that many body bytes have arrived (a reset
    // during the upload).
    std::optional<std::uint64_t> dropAfterBodyBytes;
    // Set by LoopbackWebSocket: a reply of 101 hands the connection to it.
    std::shared_ptr<LoopbackWebSocketHub> webSocket;
};

class LoopbackServer {
public:
    struct Options {
        std::chrono::seconds lifetime{300};
        // False keeps no record of the requests (requests() stays empty): a
        // benchmark's tens of thousands would grow the test's memory, not
        // the client's.
        bool keepRecords = true;
    };

    // Makes the certificates in the scratch folder and starts listening.
    explicit LoopbackServer(const boost::filesystem::path& scratchFolder);
    LoopbackServer(const boost::filesystem::path& scratchFolder, Options options);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    unsigned short port() const;
    // "https://127.0.0.1:<port>" followed by the path.
    std::string url(const std::string& path = "") const;
    const boost::filesystem::path& anchorFile() const;

    // Replaces any route of the same method and path; unknown routes get 404.
    // A path ending in "*" serves every path that begins with the text
    // before it (the longest such prefix wins; an exact route wins over all).
    void route(const std::string& method, const std::string& path, Handler handler, RouteOptions options = {});
    // Fixed reply, for the common case.
    void reply(const std::string& method, const std::string& path, Reply reply, RouteOptions options = {});

    // New connections get the unknown CA's leaf (true) or the normal one.
    void setWrongCertificate(bool wrong);

    // Connections accepted from now on present this kind; earlier ones end.
    void setCertificateKind(CertificateKind kind);
    // A restart on the same port with this certificate: the listener stops,
    // every open connection is closed (also one in the middle of a request),
    // and the listener starts again. Returns once it listens.
    void restart(CertificateKind kind);
    // After each reply, a connection that has not begun its next request
    // within the time is closed (without "Connection: close"); empty: kept
    // open. Applies from the next reply on.
    void setCloseIdleAfter(std::optional<std::chrono::milliseconds> idle);
    CertificateKind certificateKind() const;
    // Makes a leaf with this subject (in this order) and selects
    // CertificateKind::ChosenSubject.
    void setChosenSubject(const std::vector<SubjectEntry>& subject);
    // The PEM of the leaf a kind presents (ChosenSubject: the latest one).
    std::string leafCertificatePem(CertificateKind kind) const;
    // Writes the "ca1" CA certificate, DER-encoded, as "ca1.der" into the
    // folder (the resource folder that VELMOR_RESOURCE_DIR names); returns
    // the file's path.
    boost::filesystem::path writeCa1Der(const boost::filesystem::path& resourceFolder) const;

    // Stops accepting connections (the port refuses them, like a server that
    // is down; the open connections end as after a certificate switch) and
    // starts again on the same port with the same certificates, routes and
    // records. Both return once the listener has changed.
    void stopListening();
    void resumeListening();

    std::vector<RecordedRequest> requests() const;
    int connectionsAccepted() const; // TCP connections the listener accepted
    // Connections still being served: one whose client died stays until
    // the server has read what it sent and found it gone.
    int connectionsOpen() const;
    int handshakes() const;   // TLS handshakes begun
    int requestLines() const; // request heads read
    // The most replies that were being written at one time (paced replies
    // overlap when the client runs exchanges side by side). A reply counts
    // until its last bytes are handed to the socket.
    int mostRepliesAtOnce() const;

    // Starts (once) the second listener, plain TCP on 127.0.0.1, which
    // accepts and closes connections and counts them; returns its port.
    unsigned short startRecordingListener();
    int recordingListenerConnections() const;

    // The generated body bytes: byte i is (i % 251).
    static std::string patternBytes(std::uint64_t offset, std::size_t size);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace VelmorTest
