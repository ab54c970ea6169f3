#include "Keldar/Data/Annotation/AnnotationSpecifier.h"

void AnnotationSpecifier::copyAnnotationFile(const boost::shared_ptr<AnnotationSpecifier>& from,
                                             const boost::shared_ptr<AnnotationSpecifier>& to)
{
    if (from && to) {
        from->copyAnnotationFileTo(*to);
    }
}
