#pragma once
// AnnotationSpecifier: where one node's annotations live and in which form,
// and the operations on them. The annotations are opaque bytes kept either
// as the whole of a separate, never encrypted annotation file, or as the
// Base64 text of a notebook's annotation element (the notebook read as node
// binary data). A specifier without a format names the place where a file
// is to be written but counts as having no annotations, whatever is there.
//
// A copyable value made per request (by DocumentAnnotationManager); only
// the node identity is guarded. Any thread may use its own specifier;
// nothing serialises two specifiers that name the same file. File-system
// errors of the queries and of the copy reach the caller; loadAnnotations
// catches every failure and answers unset.

#include "Keldar/Data/NodeID.h"
#include "Keldar/Data/XML/XMLBytes.h"
#include "Ostrum/AtomicPtr.h"

#include <boost/date_time/posix_time/ptime.hpp>
#include <boost/filesystem/path.hpp>
#include <boost/optional/optional.hpp>
#include <boost/shared_ptr.hpp>

#include <cstdint>

namespace Annotation {
using Data = XMLBytes;
}

class AnnotationSpecifier {
public:
    enum AnnotationFormat : std::int32_t {
        SeparateFile = 0,
        EmbeddedInNotebook = 1,
    };

    // The notebook's annotation element.
    static const std::string NOTEBOOK_QUERY;

    // A bare specifier: no path, no format, no annotations.
    explicit AnnotationSpecifier(const NodeIDPtr& nodeID);
    AnnotationSpecifier(const NodeIDPtr& nodeID, boost::optional<boost::filesystem::path> path,
                        boost::optional<AnnotationFormat> format);
    AnnotationSpecifier(const AnnotationSpecifier& other);
    virtual ~AnnotationSpecifier();

    virtual bool hasAnnotations();
    boost::optional<boost::filesystem::path> getAnnotationPath() const;
    boost::optional<AnnotationFormat> getFormat() const { return format_; }
    NodeIDPtr getNodeID() const { return nodeID_.get(); }
    // The bytes; unset when there are none or they cannot be read (logged).
    boost::optional<Annotation::Data> loadAnnotations() const;
    // Removes a separate annotation file; a notebook is never touched.
    void clearAnnotations();
    // The file's last-write time in local time; unset without annotations.
    virtual boost::optional<boost::posix_time::ptime> lastModifiedTime();

    // Copies a separate annotation file of `from` to `to`'s path, creating
    // its folders; an existing target or a failed copy throws. A source
    // without a file or in another form is logged as a warning.
    static void copyAnnotationFile(AnnotationSpecifier from, AnnotationSpecifier to);
    // The same through the source's copyAnnotationFileTo; nothing happens
    // when either is missing.
    static void copyAnnotationFile(const boost::shared_ptr<AnnotationSpecifier>& from,
                                   const boost::shared_ptr<AnnotationSpecifier>& to);

protected:
    // For doubles: a bare specifier without identity.
    AnnotationSpecifier();
    virtual void copyAnnotationFileTo(AnnotationSpecifier& target);

private:
    Zyr::AtomicPtr<NodeID const> nodeID_;
    boost::optional<boost::filesystem::path> path_;
    boost::optional<AnnotationFormat> format_;
};

using AnnotationSpecifierPtr = boost::shared_ptr<AnnotationSpecifier>;
