#pragma once
// Names shared by the text archives the core writes.

#include <string>

namespace Serialization {

// The file extension of every text archive.
inline const std::string ARCHIVE_EXTENSION = ".txt";

} // namespace Serialization
