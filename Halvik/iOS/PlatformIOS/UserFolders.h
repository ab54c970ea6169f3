#pragma once
// Where the program's per-user folders lie on Linux (XDG base directories):
// documents under $XDG_DATA_HOME/VelmorDocs, temporary files in a private
// folder ($XDG_RUNTIME_DIR/VelmorDocs when the runtime folder is usable,
// else $XDG_CACHE_HOME/VelmorDocs/tmp), never a shared /tmp path, and the
// installed resource folder ($VELMOR_RESOURCE_DIR when set, else
// <executable>/../share/VelmorDocs, or the build tree's <executable
// folder>/Resources when only that exists). Folders it creates get mode 0700.
// Reads the environment on every call; any thread.

#include <string>

namespace Halvik {

class UserFolders {
public:
    UserFolders() = delete;

    // Created (0700) when missing.
    static std::string documentsDirectory();
    // Created (0700) when missing, and made private when it is ours but
    // open to others. Throws IOError when it belongs to another user or is
    // not a real folder.
    static std::string temporaryDirectory();
    static std::string resourceDirectory();

    // Creates the folder and its missing parents with mode 0700; returns
    // 0 or the errno of the failing step (EEXIST when a non-folder is in
    // the way). Existing folders are left as they are.
    static int makeDirectories(const std::string& path);

private:
    static std::string home();
    static std::string xdgBase(const char* variable, const char* fallbackBelowHome);
};

} // namespace Halvik
