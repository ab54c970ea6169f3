#pragma once
// ProcessHolderScan: which processes hold a file, read from the proc file
// system (its root a constructor argument, so a test can give a tree of its
// own). A process holds the file when one of its descriptor links resolves
// to the file's device and inode, or reads as the file's path with or
// without the kernel's " (deleted)" suffix (an editor still holding the
// inode a rename-save replaced), or its memory maps list that inode.
// Processes of other users are not looked at, and this process never counts:
// it reads the copy itself (its uploader), and counting that would report a
// close while the copy is still being edited.
//
// Stateless: any thread may use any instance.

#include <boost/filesystem/path.hpp>
#include <boost/optional/optional.hpp>

#include <set>
#include <string>

class ProcessHolderScan {
public:
    explicit ProcessHolderScan(boost::filesystem::path procRoot = "/proc");

    // The distinct names of the holders; nothing when the proc root cannot
    // be listed. An empty path is a caller's error (std::invalid_argument).
    boost::optional<std::set<std::string>> pidsAccessingPath(const std::string& path) const;
    // The last element of the process's executable link, or its id in
    // decimal when the link cannot be read.
    std::string getProcessNameForPid(long pid) const;

private:
    bool holds(const boost::filesystem::path& processFolder, const std::string& path, bool haveIdentity,
               unsigned long long device, unsigned long long inode) const;

    const boost::filesystem::path procRoot_;
};
