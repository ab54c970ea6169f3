#pragma once
// TransportFailure: why an exchange ended without an answer from the
// server, as far as a user can act on it. The transport records the kind on
// the request beside its technical error text (which goes to the log); the
// places that tell a user of a failed sign-in show the kind's sentence.
// Unknown covers every transport failure without a sentence of its own:
// its technical text is all there is.

#include <string>

enum class TransportFailure {
    None,                  // an answer came, or the exchange never reached the transport
    Unknown,
    InvalidAddress,        // the address cannot be used as written
    HostNotFound,          // no computer of that name
    CouldNotConnect,       // nothing accepted the connection
    ConnectionLost,        // the connection broke before the answer was complete
    NotAServer,            // something answered, but not as a web server does
    SecureConnectionFailed,
    CertificateNotTrusted, // the trust decision refused the server's certificate
    CertificateDeclined,   // the user did not accept the server's certificate
    TimedOut,
};

// The sentence for a user, empty for None and Unknown.
std::string transportFailureSentence(TransportFailure failure);
