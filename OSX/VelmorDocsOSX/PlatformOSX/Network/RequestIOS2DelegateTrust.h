#pragma once
// The certificate readings of the server-trust decision, shared by its
// source and its tests only (they take OpenSSL types).

#include <boost/shared_ptr.hpp>

#include <string>

class SSLValidationInfo;
struct X509_name_st;
struct x509_store_ctx_st;

// The chain an evaluation built (X509_STORE_CTX_get1_chain), leaf first, as
// summaries with trust type 4: the name is the CN, else the first RDN's
// value; the fingerprint the SHA-1 of the DER as 20 "%02X" values joined by
// single blanks; issuer and subject as getDNFromParsedCert gives them.
// Certificates without a name or DER are skipped; a skipped leaf (or no
// chain) gives an empty result.
boost::shared_ptr<SSLValidationInfo> createValidationInfo(x509_store_ctx_st* evaluated);

// The name's single-valued RDNs of the types CN, L, ST, O, OU, C and STREET
// (a later value replacing an earlier one), as "CN=..,L=..,ST=..,O=..,OU=..,
// C=..,STREET=.." in that order with only the present types; without CN the
// text begins with a comma. Values are UTF-8. Empty for a null name.
std::string getDNFromParsedCert(const X509_name_st* name);
