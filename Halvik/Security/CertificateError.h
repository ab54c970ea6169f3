#pragma once
// The certificate errors: CertificateError and its two kinds.

#include "Halvik/Util/BaseError.h"

namespace Halvik {

class CertificateError : public BaseError {
public:
    using BaseError::BaseError;
};

// Certificate bytes in a format that cannot be read.
class InvalidCertificateFormat : public CertificateError {
public:
    using CertificateError::CertificateError;
};

// The platform's decoder refused certificate bytes; no message, no cause.
class UnableToDeSerializeCertificateData : public CertificateError {
public:
    using CertificateError::CertificateError;
};

} // namespace Halvik
