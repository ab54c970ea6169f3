#pragma once
// The catalogue of the 35 node types. Each type has a descriptor class
// NodeIDTypes::<Name>_type (its model-type name, default icon and flags) and
// a concrete identity class NodeIDConcreteType<descriptor>. The concrete
// classes are registered with Boost.Serialization under the export keys
// "NodeIDConcreteType<NodeIDTypes::<Name>_type>", which archives written by
// one build carry to another, so names, keys and versions never change.
//
// type() makes a descriptor exactly once even when first calls race, and
// afterwards only reads, without a lock. Descriptors are never destroyed:
// identities may still be compared during static destruction.

#include "Keldar/Data/NodeID.h"

#include <string>

// X(Name) for every node type, in registration order.
#define KELDAR_NODE_ID_TYPES(X) \
    X(ChannelNode) \
    X(Library) \
    X(Search) \
    X(LibraryRoot) \
    X(PinboardRoot) \
    X(SearchesMenuRoot) \
    X(WorkspaceRoot) \
    X(RecentRoot) \
    X(RecentGroup) \
    X(FavouritesRoot) \
    X(MenuRoot) \
    X(SavedSearch) \
    X(PinboardGroup) \
    X(Workspace) \
    X(WorkspaceFolder) \
    X(LocalFileRoot) \
    X(LocalFile) \
    X(AnnotationBackup) \
    X(RecentHistory) \
    X(NotebookFile) \
    X(Map) \
    X(Browse) \
    X(BrowseRoot) \
    X(BrowseSourceLocationsRoot) \
    X(BrowseLibrariesRoot) \
    X(BrowseChannelNode) \
    X(BrowseLibrary) \
    X(BrowseLibraryGroup) \
    X(BrowseSearch) \
    X(FormLibrary) \
    X(FormSubmenu) \
    X(FormInstance) \
    X(PdfFileList) \
    X(PdfAttachment) \
    X(CompoundFileMember)

namespace NodeIDTypes {

// Model-type names.
extern const std::string& COM_VELMOR_ZYR_MODEL__CHANNEL_NODE;
extern const std::string& COM_VELMOR_ZYR_CLIENT__LIBRARY;
extern const std::string& COM_VELMOR_ZYR_CLIENT__SEARCH;
extern const std::string& COM_VELMOR_ZYR_CLIENT__LIBRARY_ROOT;
extern const std::string& COM_VELMOR_ZYR_CLIENT__PINBOARD_ROOT;
extern const std::string& COM_VELMOR_ZYR_CLIENT__SEARCHES_MENU_ROOT;
extern const std::string& COM_VELMOR_ZYR_CLIENT__WORKSPACE_ROOT;
extern const std::string& COM_VELMOR_ZYR_CLIENT__RECENT_ROOT;
extern const std::string& COM_VELMOR_ZYR_CLIENT__RECENT_GROUP;
extern const std::string& COM_VELMOR_ZYR_CLIENT__FAVOURITES_ROOT;
extern const std::string& COM_VELMOR_ZYR_CLIENT__MENU_ROOT;
extern const std::string& COM_VELMOR_ZYR_CLIENT__SAVED_SEARCH;
extern const std::string& COM_VELMOR_ZYR_CLIENT__PINBOARD_GROUP;
extern const std::string& COM_VELMOR_ZYR_CLIENT__WORKSPACE;
extern const std::string& COM_VELMOR_ZYR_CLIENT__WORKSPACE_FOLDER;
extern const std::string& COM_VELMOR_ZYR_CLIENT__LOCAL_FILE_ROOT;
extern const std::string& COM_VELMOR_ZYR_CLIENT__LOCAL_FILE;
extern const std::string& COM_VELMOR_ZYR_CLIENT__ANNOTATION_BACKUP;
extern const std::string& COM_VELMOR_ZYR_CLIENT__RECENT_HISTORY;
extern const std::string& COM_VELMOR_ZYR_CLIENT__NOTEBOOK_FILE;
extern const std::string& COM_VELMOR_ZYR_CLIENT__MAP;
extern const std::string& COM_VELMOR_ZYR_CLIENT__BROWSE;
extern const std::string& COM_VELMOR_ZYR_CLIENT__BROWSE_ROOT;
extern const std::string& COM_VELMOR_ZYR_CLIENT__BROWSE_SOURCE_LOCATIONS_ROOT;
extern const std::string& COM_VELMOR_ZYR_CLIENT__BROWSE_LIBRARIES_ROOT;
extern const std::string& COM_VELMOR_ZYR_CLIENT__BROWSE_CHANNEL_NODE;
extern const std::string& COM_VELMOR_ZYR_CLIENT__BROWSE_LIBRARY;
extern const std::string& COM_VELMOR_ZYR_CLIENT__BROWSE_LIBRARY_GROUP;
extern const std::string& COM_VELMOR_ZYR_CLIENT__BROWSE_SEARCH;
extern const std::string& COM_VELMOR_ZYR_CLIENT__FORM_LIBRARY;
extern const std::string& COM_VELMOR_ZYR_CLIENT__FORM_SUBMENU;
extern const std::string& COM_VELMOR_ZYR_CLIENT__FORM_INSTANCE;
extern const std::string& COM_VELMOR_ZYR_CLIENT__PDF_FILE_LIST;
extern const std::string& COM_VELMOR_ZYR_CLIENT__PDF_ATTACHMENT;
extern const std::string& COM_VELMOR_ZYR_CLIENT__COMPOUND_FILE_MEMBER;

// Default icon names.
extern const std::string& BROWSE_LIBRARIES_ROOT;
extern const std::string& BROWSE_ROOT;
extern const std::string& BROWSE_SOURCE_LOCATIONS_ROOT;
extern const std::string& DEFAULT_FILE;
extern const std::string& DEFAULT_LIBRARY;
extern const std::string& ICON_FAVOURITES;
extern const std::string& ICON_LIBRARIES;
extern const std::string& ICON_MAP;
extern const std::string& ICON_PINBOARD;
extern const std::string& ICON_PINBOARD_RANGE;
extern const std::string& ICON_RECENTS;
extern const std::string& ICON_RECENT_RANGE;
extern const std::string& ICON_SAVED_SEARCH;
extern const std::string& ICON_SEARCHES;
extern const std::string& ICON_SEARCHES_SMALL;
extern const std::string& ICON_WORKSPACE_FOLDER;
extern const std::string& ICON_WORKSPACE_ROOT;
extern const std::string& TRAY_FULL;
extern const std::string& TYPE_FOLDER;

#define KELDAR_DECLARE_NODE_ID_DESCRIPTOR(Name)                                   \
    class Name##_type final : public NodeID::NodeType {                           \
    public:                                                                       \
        const std::string& getModelType() const override;                         \
        const std::string& getDefaultIcon() const override;                       \
        bool getIsContentNode() const override;                                   \
        bool getIsMainMenuNode() const override;                                  \
        bool getIsBrowseNode() const override;                                    \
        bool getFetchesChildrenFromServer() const override;                       \
        bool getShowsChildrenInMainMenu() const override;                         \
        bool getHasEditButton() const override;                                   \
    };
KELDAR_NODE_ID_TYPES(KELDAR_DECLARE_NODE_ID_DESCRIPTOR)
#undef KELDAR_DECLARE_NODE_ID_DESCRIPTOR

} // namespace NodeIDTypes

// The identity class of one node type; it adds nothing to NodeID but the type.
template <class T>
class NodeIDConcreteType final : public NodeID {
public:
    // Value -1: an identity whose value the archive code has yet to load.
    NodeIDConcreteType();
    explicit NodeIDConcreteType(const value_t& value);
    NodeIDConcreteType(const NodeIDConcreteType& other);

    // The process-wide descriptor, made on the first call.
    static const NodeID::NodeType& type();

    const NodeID::NodeType& getType() const override;
    NodeIDPtr clone() const override;
    NodeIDPtr serialise_clone() const override;

    // The NodeID base and nothing else (see NodeIDSerialization.h).
    template <class Archive>
    void serialize(Archive& archive, const unsigned int version);
};

#define KELDAR_EXTERN_NODE_ID_TYPE(Name) extern template class NodeIDConcreteType<NodeIDTypes::Name##_type>;
KELDAR_NODE_ID_TYPES(KELDAR_EXTERN_NODE_ID_TYPE)
#undef KELDAR_EXTERN_NODE_ID_TYPE

// Calls visitor.template visit<T>() for each descriptor class T in
// registration order while visit returns true.
template <class Visitor>
void visitNodeIDTypes(Visitor& visitor)
{
#define KELDAR_VISIT_NODE_ID_TYPE(Name)                                                            \
    if (!visitor.template visit<NodeIDTypes::Name##_type>()) {                                     \
        return;                                                                                    \
    }
    KELDAR_NODE_ID_TYPES(KELDAR_VISIT_NODE_ID_TYPE)
#undef KELDAR_VISIT_NODE_ID_TYPE
}
