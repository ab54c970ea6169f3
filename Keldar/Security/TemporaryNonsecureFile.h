#pragma once
// TemporaryNonsecureFile: a plain (decrypted) copy of a document, or an
// empty plain file or folder, that another program may open. A top-level
// copy lives in a folder of its own named by a new random UUID inside the
// non-secure folder (DataPaths::getNonsecureFilePath(), mode 0700), so two
// copies of the same name never meet; a child copy lives inside its parent
// copy's folder. Copies are written unencrypted with mode 0600.
//
// The copy is deleted when its object is destroyed, that is when the last
// holder lets go: its file (or now empty folder), then its containing
// folder if that is left empty (for a top-level copy, its UUID folder).
// The `children` keep their copies alive as long as this object. The whole
// non-secure folder is also emptied at start-up and at termination
// (deleteNonsecureBaseFolder), so copies never outlive a run.
//
// Names come from server titles: every given name is reduced to one safe
// path component (FileNames::makeSafeFileName) and the joined path must lie
// directly inside its folder (FileNames::pathInsideFolder), else the
// constructor throws FileNames::PathOutsideFolder.
//
// No lock of its own: after construction only `children` changes, and the
// caller fills it before handing a folder copy to other threads. Any
// thread may create, copy and release copies.

#include "Keldar/Security/KeyType.h"

#include <boost/enable_shared_from_this.hpp>
#include <boost/filesystem/path.hpp>
#include <boost/shared_ptr.hpp>

#include <list>
#include <string>

class NodeID;
class TemporaryNonsecureFile;
typedef boost::shared_ptr<TemporaryNonsecureFile> TemporaryNonsecureFilePtr;

class TemporaryNonsecureFile : public boost::enable_shared_from_this<TemporaryNonsecureFile> {
public:
    // An empty plain file at non-secure folder / new UUID / name, created
    // now with any missing folders.
    explicit TemporaryNonsecureFile(const std::string& fileName);
    // The same, or with isFolder an empty folder instead.
    TemporaryNonsecureFile(const std::string& name, bool isFolder);
    // An empty file or folder inside the parent copy's folder; the parent is
    // only read for its path (append the new copy to parent->children to
    // have the parent keep it).
    TemporaryNonsecureFile(const TemporaryNonsecureFilePtr& parent, const std::string& name, bool isFolder);
    // The future copy of `sourcePath` inside the parent copy's folder;
    // creates nothing until createNonsecureFile.
    TemporaryNonsecureFile(const TemporaryNonsecureFilePtr& parent, const boost::filesystem::path& sourcePath,
                           const std::string& fileName, const NodeID& nodeId);
    // The future copy of `sourcePath` at non-secure folder / new UUID /
    // name; creates nothing until createNonsecureFile. The source is read
    // with KeyType::BinaryData, except for a local-file node, whose source
    // is read as the local data store says of its folder (plain or
    // KeyType::BinaryData).
    TemporaryNonsecureFile(const boost::filesystem::path& sourcePath, const std::string& fileName,
                           const NodeID& nodeId);
    virtual ~TemporaryNonsecureFile();

    TemporaryNonsecureFile(const TemporaryNonsecureFile&) = delete;
    TemporaryNonsecureFile& operator=(const TemporaryNonsecureFile&) = delete;

    // Writes (or overwrites) the plain copy of the source and answers true;
    // a large source is decrypted on a second thread while this one writes.
    // Any failure is logged on "TemporaryNonsecureFile" and thrown as
    // LocalStorage::FileOpenError.
    bool createNonsecureFile();
    const boost::filesystem::path& getNonsecureFilePath() const { return nonsecurePath_; }
    // Removes the copy now, and its folder when that is left empty; failures
    // are ignored. Always true.
    bool deleteNonsecureFile();

    // Removes the whole non-secure folder; a failure is logged at WARN on
    // "TemporaryNonsecureFile", never thrown. For start-up and termination.
    static void deleteNonsecureBaseFolder();

    // Copies this copy keeps alive (a folder copy holds its contents).
    std::list<TemporaryNonsecureFilePtr> children;

private:
    boost::filesystem::path sourcePath_;
    boost::filesystem::path nonsecurePath_;
    Zyr::Crypto::KeyType keyType_ = Zyr::Crypto::BinaryData;
};
