#include "Keldar/Server/TransportFailure.h"

std::string transportFailureSentence(TransportFailure failure)
{
    switch (failure) {
    case TransportFailure::None:
    case TransportFailure::Unknown:
        return {};
    case TransportFailure::InvalidAddress:
        return "The server address is not valid. Check how it is written and try again.";
    case TransportFailure::HostNotFound:
        return "No server was found at this address. Check the address and your network connection.";
    case TransportFailure::CouldNotConnect:
        return "The server could not be reached. Check the address and your network connection, or try again later.";
    case TransportFailure::ConnectionLost:
        return "The connection to the server was lost. Try again.";
    case TransportFailure::NotAServer:
        return "The address did not answer as a VelmorDocs server does. Check the address and its port.";
    case TransportFailure::SecureConnectionFailed:
        return "No secure connection could be made to the server. Check the address, or ask your administrator.";
    case TransportFailure::CertificateNotTrusted:
        return "The server's certificate is not trusted, so no secure connection was made. Ask your administrator "
               "to check the server's certificate.";
    case TransportFailure::CertificateDeclined:
        return "Sign-in stopped because the server's certificate was not accepted. To try again, sign in again and "
               "accept the certificate when you are asked.";
    case TransportFailure::TimedOut:
        return "The server did not answer in time. Check your network connection and try again.";
    }
    return {};
}
