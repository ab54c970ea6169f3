#pragma once
// AnnotationSpecifier: names the annotations of one node in its annotation
// manager's folder and answers whether they exist and when they changed.
// This is the part the node model asks. Any thread may ask; the answers
// read the files as they are.

#include <boost/date_time/posix_time/ptime.hpp>
#include <boost/optional/optional.hpp>
#include <boost/shared_ptr.hpp>

class AnnotationSpecifier {
public:
    virtual ~AnnotationSpecifier() = default;

    virtual bool hasAnnotations() = 0;
    // When the annotations last changed; unset when there are none.
    virtual boost::optional<boost::posix_time::ptime> lastModifiedTime() = 0;

    // Copies the annotation file of `from` to where `to` names it, creating
    // the target's folders; what cannot be copied is logged as a warning,
    // never thrown. Nothing happens when either is missing.
    static void copyAnnotationFile(const boost::shared_ptr<AnnotationSpecifier>& from,
                                   const boost::shared_ptr<AnnotationSpecifier>& to);

protected:
    // The copy itself: the specifier that knows its file's format and place
    // copies it to the target's place.
    virtual void copyAnnotationFileTo(AnnotationSpecifier& target) = 0;
};

using AnnotationSpecifierPtr = boost::shared_ptr<AnnotationSpecifier>;
