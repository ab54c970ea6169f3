#pragma once
// FilePathPC: a path the core returned as a malloc'ed C text, on the file
// system of the bridge's platform services; filePath() makes one from plain
// text (Halvik cannot depend on the bridge, so it is not a FilePath
// constructor).

#include "Halvik/Platform/Filesystem/FilePath.h"

namespace Pontrel {

class FilePathPC : public Halvik::FilePath {
public:
    // Takes the text and frees it; a null pointer gives the empty path.
    explicit FilePathPC(const char* cstr);
};

Halvik::FilePathPtr filePath(const std::string& path);

} // namespace Pontrel
