#pragma once
// Zip::extract_zip unpacks "<name>.zip" into the folder "<name>" of the
// destination. Every written path lies inside that folder: absolute names,
// ".." components and links already inside the folder are refused, and an
// entry that cannot be written whole (or whose folder cannot be made) fails
// the whole extraction, which then removes the files and folders it created
// itself. What was there before stays, but a file the archive names is
// overwritten as its entry is written and not restored after a failure.
// Keeps no shared state: extractions into different folders may run at the
// same time.

#include "Ostrum/ExceptionBase.h"

#include <boost/filesystem/path.hpp>

#include <string>

namespace Zip {

class ZipException : public virtual Zyr::ExceptionBase {
public:
    explicit ZipException(const std::string& message)
        : Zyr::ExceptionBase(message)
    {
    }
};

// Raises ZipException ("unrecognised extension", "no base name", the open
// errors, "error on stat", "extract failure").
void extract_zip(boost::filesystem::path archive, boost::filesystem::path destination);

} // namespace Zip
