#pragma once
// OpenInController: takes the documents that other programs hand over to
// this one. A link document (one that a registered link parser accepts)
// has its link run on the caller's thread; when the link answers true the
// document is left where it is. Any other document is imported by a
// HandleOpenIn task on a thread of its own, which removes the file once the
// local store holds it: hand over a private copy, never a user's original.
//
// The application makes one at start-up and keeps it for the process. No
// state: any thread may call, and two documents handed over together are
// imported in parallel.

#include "Keldar/Data/NodeID.h"

#include <boost/filesystem/path.hpp>
#include <boost/shared_ptr.hpp>

#include <string>

class Joinable;

class OpenInController {
public:
    OpenInController();
    virtual ~OpenInController();
    OpenInController(const OpenInController&) = delete;
    OpenInController& operator=(const OpenInController&) = delete;

    // Empty when the document was a link document whose link answered true;
    // else the handle of the import, which the caller may join. The node id
    // names the node the document is a version of, when known; an empty
    // content type is taken from the file name. Exceptions of the link pass
    // to the caller.
    boost::shared_ptr<Joinable> handleOpenIn(const boost::filesystem::path& path, NodeIDPtr nodeId,
                                             const std::string& contentType);
    boost::shared_ptr<Joinable> handleOpenIn(const boost::filesystem::path& path, NodeIDPtr nodeId);
    boost::shared_ptr<Joinable> handleOpenIn(const boost::filesystem::path& path, const std::string& contentType);

    // False without an available data store, for a document no parser
    // accepts or that yields no link; else runs the link here and answers
    // what it answers.
    bool handleLinkDocument(const boost::filesystem::path& path);
};

using OpenInControllerPtr = boost::shared_ptr<OpenInController>;
