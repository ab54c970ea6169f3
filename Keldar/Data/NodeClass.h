#pragma once
// NodeClass: a kind of node named by its model-type name, such as
// "com.velmor.zyr.client.Library". It is the key under which node sources,
// child listers and filters register with the node factory, and it turns a
// 64-bit value into the identity of the node type of the same name.
// An immutable value; any thread may use it. NodeClasses holds one constant
// per node type, made during static initialisation.

#include "Keldar/Data/NodeID.h"

#include <fmt/ostream.h>

#include <iosfwd>
#include <string>

class NodeClass {
public:
    // An empty name.
    NodeClass() = default;
    // An empty name is reported as a failed check, and kept.
    explicit NodeClass(std::string modelName);

    static NodeClass withModelName(const std::string& modelName);

    std::string getModelName() const { return modelName_; }

    bool operator==(const NodeClass& other) const { return modelName_ == other.modelName_; }
    bool operator!=(const NodeClass& other) const { return !(*this == other); }
    bool operator<(const NodeClass& other) const { return modelName_ < other.modelName_; }

    // A new identity of the node type whose model-type name is this class's
    // name; empty, with a WARN line on "NodeHandle", when none has it.
    NodeIDPtr makeNodeID(NodeID::value_t value) const;

private:
    std::string modelName_;
};

// The short name (after the last "."), the whole name without a ".", or
// "NodeClass()" for an empty name.
std::ostream& operator<<(std::ostream& out, const NodeClass& nodeClass);

template <>
struct fmt::formatter<NodeClass> : fmt::ostream_formatter {};

namespace NodeClasses {
extern const NodeClass ChannelNode;
extern const NodeClass Library;
extern const NodeClass Search;
extern const NodeClass LibraryRoot;
extern const NodeClass PinboardRoot;
extern const NodeClass PinboardGroup;
extern const NodeClass SearchesMenuRoot;
extern const NodeClass SavedSearch;
extern const NodeClass WorkspaceRoot;
extern const NodeClass RecentRoot;
extern const NodeClass RecentGroup;
extern const NodeClass RecentHistory;
extern const NodeClass FavouritesRoot;
extern const NodeClass MenuRoot;
extern const NodeClass Workspace;
extern const NodeClass WorkspaceFolder;
extern const NodeClass LocalFileRoot;
extern const NodeClass LocalFile;
extern const NodeClass AnnotationBackup;
extern const NodeClass NotebookFile;
extern const NodeClass Map;
extern const NodeClass Browse;
extern const NodeClass BrowseRoot;
extern const NodeClass BrowseLibrariesRoot;
extern const NodeClass BrowseSourceLocationsRoot;
extern const NodeClass BrowseChannelNode;
extern const NodeClass BrowseLibrary;
extern const NodeClass BrowseLibraryGroup;
extern const NodeClass BrowseSearch;
extern const NodeClass FormLibrary;
extern const NodeClass FormSubmenu;
extern const NodeClass FormInstance;
extern const NodeClass PdfFileList;
extern const NodeClass PdfAttachment;
extern const NodeClass CompoundFileMember;
} // namespace NodeClasses
