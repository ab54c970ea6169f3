#pragma once
// DataPaths: where the program keeps its files on this system. Per-user
// folders follow the XDG base directories: the configuration folder is
// $XDG_CONFIG_HOME/VelmorDocs (~/.config/VelmorDocs when the variable is
// unset or not absolute), and temporary and decrypted copies live inside
// it, never in a shared /tmp folder. The path operations read the
// environment on every call, compute paths only and create nothing; whoever
// creates these folders gives them mode 0700. Any thread may call them.

#include <boost/filesystem/path.hpp>

class DataPaths {
public:
    // The configuration folder.
    static boost::filesystem::path getConfigPath();
    // The folder of the key file: the configuration folder.
    static boost::filesystem::path getKeyPath();
    // The configuration folder followed by "Temp".
    static boost::filesystem::path getTempPath();
    // The program's read-only resources (Halvik::UserFolders'
    // resource folder: share/VelmorDocs under the installation prefix, or
    // $VELMOR_RESOURCE_DIR).
    static boost::filesystem::path getBundlePath();

    // Gives a file the program wrote the mode the program's files carry
    // (0600, owner only). On failure logs on "DataPathsIOS" and answers
    // false; never throws.
    static bool setFileCreationFlags(const boost::filesystem::path& path);
};
