#pragma once
// DemoCertPins: the pinned certificate summaries of the product's
// demonstration servers, which the trust decision accepts without a prompt
// on an otherwise untrusted chain. They are configuration, not code: the
// installed settings file "DemoCertPins.json" among the program's resources
// (DataPaths::getBundlePath) holds {"pins": [{"Name", "Fingerprint",
// "Issuer", "Subject"}, ...]}, and ships empty. A pin is a host-bound
// exception: it matches only a connection to the host its name gives.
//
// The file is read once per process, on first use; a missing file means no
// pins. A file that others may change (writable by group or others, or
// owned by neither root nor this user), or that does not parse, is refused
// with an ERROR on "RequestIOS2" and gives no pins. Any thread may call.

#include "Keldar/Server/SSLCertSummary.h"

#include <boost/filesystem/path.hpp>

#include <string>
#include <vector>

class DemoCertPins {
public:
    static constexpr const char* FILE_NAME = "DemoCertPins.json";

    static const DemoCertPins& sharedInstance();
    static DemoCertPins readFrom(const boost::filesystem::path& file);

    // The first pin (in the file's order) equal to the leaf whose name is
    // the host, or empty.
    SSLCertSummaryPtr match(const SSLCertSummary& leaf, const std::string& host) const;


private:
    std::vector<SSLCertSummaryPtr> pins_;
};
