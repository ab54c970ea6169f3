#pragma once
// DocumentAnnotationManager: owns one folder of separate annotation files
// (base folder / "Annotations", one "<identity>.annotation" per node) and
// decides for any node where its annotations live: inside a notebook, or in
// this folder. It also hands files to another manager when a local document
// becomes a server node, and moves an older notebook's separate file into
// the notebook (the upgrade).
//
// The folder is fixed at construction and created then (0700). No lock: the
// operations work on the file system directly, from any thread, and nothing
// serialises two operations on one file. The upgrade swallows and logs its
// failures and removes the separate file only once the rewritten notebook
// is in place and holds the annotations; the other operations let file-
// system errors reach the caller.

#include "Ostrum/Component.h"
#include "Ostrum/ExceptionBase.h"

#include <boost/filesystem/path.hpp>
#include <boost/shared_ptr.hpp>

#include <string>

class AnnotationSpecifier;
class Node;
class NodeID;

class DocumentAnnotationManager : public Zyr::Component {
public:
    class DocumentAnnotationManagerException : public virtual Zyr::ExceptionBase {
    public:
        DocumentAnnotationManagerException() = default;
        explicit DocumentAnnotationManagerException(const std::string& message) : Zyr::ExceptionBase(message) {}
    };
    // specifierFor was given no node.
    class NodeNotAvailable : public DocumentAnnotationManagerException {
    public:
        NodeNotAvailable() = default;
        explicit NodeNotAvailable(const std::string& message)
            : Zyr::ExceptionBase(message), DocumentAnnotationManagerException(message)
        {
        }
    };

    // Creates base / "Annotations" with its missing parents; a failure
    // throws the file-system error.
    explicit DocumentAnnotationManager(const boost::filesystem::path& basePath);
    ~DocumentAnnotationManager() override;

    std::string getFileNameFor(const NodeID& id) const;
    boost::filesystem::path getSavePath(const NodeID& id) const;
    // Anything (a file or a folder) stands at the identity's save path.
    bool hasAnnotationsFor(const NodeID& id) const;

    // A notebook's annotations are always looked for inside it; any other
    // node's at its save path (format SeparateFile only when something is
    // there). NodeNotAvailable for a null node.
    virtual boost::shared_ptr<AnnotationSpecifier> specifierFor(const boost::shared_ptr<const Node>& node);

    // Moves the source identity's file to the target manager under the
    // target identity; nothing when there is none or the paths are equal.
    // An existing target throws and the source stays.
    void exportNodeAnnotations(const NodeID& target, const boost::shared_ptr<DocumentAnnotationManager>& targetManager,
                               const NodeID& source);
    // Rewrites the notebook in the current format with the identity's
    // separate annotations embedded, then removes the separate file.
    void upgradeNotebookAnnotations(const NodeID& id, const boost::filesystem::path& notebookPath);

protected:
    // For doubles: a manager without a folder.
    DocumentAnnotationManager();

private:
    boost::filesystem::path annotationFolder_;
};

using DocumentAnnotationManagerPtr = boost::shared_ptr<DocumentAnnotationManager>;
