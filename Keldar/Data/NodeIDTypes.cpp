/*
 * Supplies what makes one node type differ from another: its names, its descriptor's answers, its
 * concrete identity class and its archive registration. An identity's getType() leads to the
 * single descriptor of its class, and that descriptor hands out references to the string constants
 * defined first. The constants and descriptors are heap objects that are never freed, so
 * identities keep working during static destruction. A node type needs its name constant, its
 * descriptor row and its instantiation with export here, besides its entry in the
 * KELDAR_NODE_ID_TYPES catalogue, which yields the export key.
 */
#include "Keldar/Data/NodeIDTypes.h"

#include "Keldar/Data/CheckedTextIArchive.h"
#include "Keldar/Data/NodeIDSerialization.h"

#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/make_shared.hpp>
#include <boost/serialization/export.hpp>

namespace NodeIDTypes {

// Descriptors count as equal when they answer the same constant, so no two types may share one of
// these strings. The text also leaves the process in index documents and JSON objects: after a
// change, documents indexed under the old name no longer match the type's query. This is the one
// name under "model" instead of "client", and since names order as byte strings, a ChannelNode
// descriptor sorts after all the others.
const std::string& COM_VELMOR_ZYR_MODEL__CHANNEL_NODE = *new std::string("com.velmor.zyr.model.ChannelNode");
// The text form uses the part after the last ".", so a Library of value 5 prints as "Library-5".
// That last part must therefore stay distinct among the types, or two identities would share a
// text form and a file name.
const std::string& COM_VELMOR_ZYR_CLIENT__LIBRARY = *new std::string("com.velmor.zyr.client.Library");
const std::string& COM_VELMOR_ZYR_CLIENT__SEARCH = *new std::string("com.velmor.zyr.client.Search");
const std::string& COM_VELMOR_ZYR_CLIENT__LIBRARY_ROOT = *new std::string("com.velmor.zyr.client.LibraryRoot");
const std::string& COM_VELMOR_ZYR_CLIENT__PINBOARD_ROOT = *new std::string("com.velmor.zyr.client.PinboardRoot");
const std::string& COM_VELMOR_ZYR_CLIENT__SEARCHES_MENU_ROOT = *new std::string("com.velmor.zyr.client.SearchesMenuRoot");
const std::string& COM_VELMOR_ZYR_CLIENT__WORKSPACE_ROOT = *new std::string("com.velmor.zyr.client.WorkspaceRoot");
const std::string& COM_VELMOR_ZYR_CLIENT__RECENT_ROOT = *new std::string("com.velmor.zyr.client.RecentRoot");
const std::string& COM_VELMOR_ZYR_CLIENT__RECENT_GROUP = *new std::string("com.velmor.zyr.client.RecentGroup");
const std::string& COM_VELMOR_ZYR_CLIENT__FAVOURITES_ROOT = *new std::string("com.velmor.zyr.client.FavouritesRoot");
const std::string& COM_VELMOR_ZYR_CLIENT__MENU_ROOT = *new std::string("com.velmor.zyr.client.MenuRoot");
const std::string& COM_VELMOR_ZYR_CLIENT__SAVED_SEARCH = *new std::string("com.velmor.zyr.client.SavedSearch");
const std::string& COM_VELMOR_ZYR_CLIENT__PINBOARD_GROUP = *new std::string("com.velmor.zyr.client.PinboardGroup");
const std::string& COM_VELMOR_ZYR_CLIENT__WORKSPACE = *new std::string("com.velmor.zyr.client.Workspace");
const std::string& COM_VELMOR_ZYR_CLIENT__WORKSPACE_FOLDER = *new std::string("com.velmor.zyr.client.WorkspaceFolder");
const std::string& COM_VELMOR_ZYR_CLIENT__LOCAL_FILE_ROOT = *new std::string("com.velmor.zyr.client.LocalFileRoot");
const std::string& COM_VELMOR_ZYR_CLIENT__LOCAL_FILE = *new std::string("com.velmor.zyr.client.LocalFile");
const std::string& COM_VELMOR_ZYR_CLIENT__ANNOTATION_BACKUP = *new std::string("com.velmor.zyr.client.AnnotationBackup");
const std::string& COM_VELMOR_ZYR_CLIENT__RECENT_HISTORY = *new std::string("com.velmor.zyr.client.RecentHistory");
const std::string& COM_VELMOR_ZYR_CLIENT__NOTEBOOK_FILE = *new std::string("com.velmor.zyr.client.NotebookFile");
const std::string& COM_VELMOR_ZYR_CLIENT__MAP = *new std::string("com.velmor.zyr.client.Map");
const std::string& COM_VELMOR_ZYR_CLIENT__BROWSE = *new std::string("com.velmor.zyr.client.Browse");
const std::string& COM_VELMOR_ZYR_CLIENT__BROWSE_ROOT = *new std::string("com.velmor.zyr.client.BrowseRoot");
const std::string& COM_VELMOR_ZYR_CLIENT__BROWSE_SOURCE_LOCATIONS_ROOT = *new std::string("com.velmor.zyr.client.BrowseSourceLocationsRoot");
const std::string& COM_VELMOR_ZYR_CLIENT__BROWSE_LIBRARIES_ROOT = *new std::string("com.velmor.zyr.client.BrowseLibrariesRoot");
// The entity handle form replaces this name by ChannelNode's, so it does not go out in that form;
// index documents do carry it.
const std::string& COM_VELMOR_ZYR_CLIENT__BROWSE_CHANNEL_NODE = *new std::string("com.velmor.zyr.client.BrowseChannelNode");
const std::string& COM_VELMOR_ZYR_CLIENT__BROWSE_LIBRARY = *new std::string("com.velmor.zyr.client.BrowseLibrary");
const std::string& COM_VELMOR_ZYR_CLIENT__BROWSE_LIBRARY_GROUP = *new std::string("com.velmor.zyr.client.BrowseLibraryGroup");
const std::string& COM_VELMOR_ZYR_CLIENT__BROWSE_SEARCH = *new std::string("com.velmor.zyr.client.BrowseSearch");
const std::string& COM_VELMOR_ZYR_CLIENT__FORM_LIBRARY = *new std::string("com.velmor.zyr.client.FormLibrary");
const std::string& COM_VELMOR_ZYR_CLIENT__FORM_SUBMENU = *new std::string("com.velmor.zyr.client.FormSubmenu");
// File names do not show this type: fileName() first turns the identity into the ChannelNode of
// the same value, so FormInstance-9 uses "ChannelNode-9".
const std::string& COM_VELMOR_ZYR_CLIENT__FORM_INSTANCE = *new std::string("com.velmor.zyr.client.FormInstance");
const std::string& COM_VELMOR_ZYR_CLIENT__PDF_FILE_LIST = *new std::string("com.velmor.zyr.client.PdfFileList");
const std::string& COM_VELMOR_ZYR_CLIENT__PDF_ATTACHMENT = *new std::string("com.velmor.zyr.client.PdfAttachment");
// The one type for which shouldPersist() is false.
const std::string& COM_VELMOR_ZYR_CLIENT__COMPOUND_FILE_MEMBER = *new std::string("com.velmor.zyr.client.CompoundFileMember");

// Icon names, unlike model-type names, play no part in identity and may serve several types. They
// are objects of their own because getDefaultIcon() on a descriptor returns a reference, which has
// to stay valid as long as the descriptor, that is until exit.
const std::string& BROWSE_LIBRARIES_ROOT = *new std::string("BrowseLibrariesRoot");
const std::string& BROWSE_ROOT = *new std::string("BrowseRoot");
const std::string& BROWSE_SOURCE_LOCATIONS_ROOT = *new std::string("BrowseSourceLocationsRoot");
const std::string& DEFAULT_FILE = *new std::string("DefaultFile");
// Shared by the plain, browse and form library types, and by FormSubmenu and FormInstance as well,
// so a change here reaches all of them.
const std::string& DEFAULT_LIBRARY = *new std::string("DefaultLibrary");
const std::string& ICON_FAVOURITES = *new std::string("icon_favourites");
const std::string& ICON_LIBRARIES = *new std::string("icon_libraries");
const std::string& ICON_MAP = *new std::string("icon_map");
const std::string& ICON_PINBOARD = *new std::string("icon_pinboard");
const std::string& ICON_PINBOARD_RANGE = *new std::string("icon_pinboard_range");
const std::string& ICON_RECENTS = *new std::string("icon_recents");
const std::string& ICON_RECENT_RANGE = *new std::string("icon_recent_range");
const std::string& ICON_SAVED_SEARCH = *new std::string("icon_saved_search");
const std::string& ICON_SEARCHES = *new std::string("icon_searches");
const std::string& ICON_SEARCHES_SMALL = *new std::string("icon_searches_small");
// Also the icon of BrowseChannelNode, which is a content node and yet does not use DEFAULT_FILE as
// the other content types do.
const std::string& ICON_WORKSPACE_FOLDER = *new std::string("icon_workspace_folder");
// Serves LocalFileRoot as well as WorkspaceRoot.
const std::string& ICON_WORKSPACE_ROOT = *new std::string("icon_workspace_root");
const std::string& TRAY_FULL = *new std::string("tray_full");
const std::string& TYPE_FOLDER = *new std::string("type_folder");

// Defines the overrides of one descriptor from one table row. The six flags are bare positional
// booleans, so a swapped pair still compiles; check a row against the column list. LibraryRoot's
// "false, true, false, false, true, true" reads: no content, in the main menu, not browse, no
// fetching, shows children, edit button. The flags are independent: FavouritesRoot is a main menu
// node that does not show its children there, while MenuRoot shows children without being one
// itself. The types that fetch children from the server are all browse types, but Browse,
// BrowseRoot and BrowseLibrariesRoot do not fetch.
#define KELDAR_DEFINE_NODE_ID_DESCRIPTOR(Name, modelType, icon, content, mainMenu, browse, fetches,  \
                                         shows, edit)                                              \
    const std::string& Name##_type::getModelType() const { return modelType; }                     \
    const std::string& Name##_type::getDefaultIcon() const { return icon; }                         \
    bool Name##_type::getIsContentNode() const { return content; }                                  \
    bool Name##_type::getIsMainMenuNode() const { return mainMenu; }                                \
    bool Name##_type::getIsBrowseNode() const { return browse; }                                    \
    bool Name##_type::getFetchesChildrenFromServer() const { return fetches; }                      \
    bool Name##_type::getShowsChildrenInMainMenu() const { return shows; }                          \
    bool Name##_type::getHasEditButton() const { return edit; }

// name, model type, icon, content, main menu, browse, fetches children from
// the server, shows children in the main menu, edit button
KELDAR_DEFINE_NODE_ID_DESCRIPTOR(ChannelNode, COM_VELMOR_ZYR_MODEL__CHANNEL_NODE, DEFAULT_FILE, true, false, false, false, false, false)
KELDAR_DEFINE_NODE_ID_DESCRIPTOR(Library, COM_VELMOR_ZYR_CLIENT__LIBRARY, DEFAULT_LIBRARY, false, false, false, false, false, false)
KELDAR_DEFINE_NODE_ID_DESCRIPTOR(Search, COM_VELMOR_ZYR_CLIENT__SEARCH, ICON_SAVED_SEARCH, false, false, false, false, false, false)
KELDAR_DEFINE_NODE_ID_DESCRIPTOR(LibraryRoot, COM_VELMOR_ZYR_CLIENT__LIBRARY_ROOT, ICON_LIBRARIES, false, true, false, false, true, true)
KELDAR_DEFINE_NODE_ID_DESCRIPTOR(PinboardRoot, COM_VELMOR_ZYR_CLIENT__PINBOARD_ROOT, ICON_PINBOARD, false, true, false, false, true, false)
KELDAR_DEFINE_NODE_ID_DESCRIPTOR(SearchesMenuRoot, COM_VELMOR_ZYR_CLIENT__SEARCHES_MENU_ROOT, ICON_SEARCHES, false, true, false, false, true, true)
KELDAR_DEFINE_NODE_ID_DESCRIPTOR(WorkspaceRoot, COM_VELMOR_ZYR_CLIENT__WORKSPACE_ROOT, ICON_WORKSPACE_ROOT, false, true, false, false, true, true)
KELDAR_DEFINE_NODE_ID_DESCRIPTOR(RecentRoot, COM_VELMOR_ZYR_CLIENT__RECENT_ROOT, ICON_RECENTS, false, true, false, false, true, false)
KELDAR_DEFINE_NODE_ID_DESCRIPTOR(RecentGroup, COM_VELMOR_ZYR_CLIENT__RECENT_GROUP, ICON_RECENT_RANGE, false, false, false, false, false, false)
KELDAR_DEFINE_NODE_ID_DESCRIPTOR(FavouritesRoot, COM_VELMOR_ZYR_CLIENT__FAVOURITES_ROOT, ICON_FAVOURITES, false, true, false, false, false, false)
KELDAR_DEFINE_NODE_ID_DESCRIPTOR(MenuRoot, COM_VELMOR_ZYR_CLIENT__MENU_ROOT, TYPE_FOLDER, false, false, false, false, true, false)
KELDAR_DEFINE_NODE_ID_DESCRIPTOR(SavedSearch, COM_VELMOR_ZYR_CLIENT__SAVED_SEARCH, ICON_SAVED_SEARCH, false, false, false, false, false, false)
KELDAR_DEFINE_NODE_ID_DESCRIPTOR(PinboardGroup, COM_VELMOR_ZYR_CLIENT__PINBOARD_GROUP, ICON_PINBOARD_RANGE, false, false, false, false, false, false)
KELDAR_DEFINE_NODE_ID_DESCRIPTOR(Workspace, COM_VELMOR_ZYR_CLIENT__WORKSPACE, TRAY_FULL, false, false, false, false, false, false)
KELDAR_DEFINE_NODE_ID_DESCRIPTOR(WorkspaceFolder, COM_VELMOR_ZYR_CLIENT__WORKSPACE_FOLDER, ICON_WORKSPACE_FOLDER, false, false, false, false, false, false)
KELDAR_DEFINE_NODE_ID_DESCRIPTOR(LocalFileRoot, COM_VELMOR_ZYR_CLIENT__LOCAL_FILE_ROOT, ICON_WORKSPACE_ROOT, false, false, false, false, false, false)
KELDAR_DEFINE_NODE_ID_DESCRIPTOR(LocalFile, COM_VELMOR_ZYR_CLIENT__LOCAL_FILE, DEFAULT_FILE, true, false, false, false, false, false)
KELDAR_DEFINE_NODE_ID_DESCRIPTOR(AnnotationBackup, COM_VELMOR_ZYR_CLIENT__ANNOTATION_BACKUP, DEFAULT_FILE, false, false, false, false, false, false)
KELDAR_DEFINE_NODE_ID_DESCRIPTOR(RecentHistory, COM_VELMOR_ZYR_CLIENT__RECENT_HISTORY, ICON_RECENT_RANGE, false, false, false, false, false, false)
KELDAR_DEFINE_NODE_ID_DESCRIPTOR(NotebookFile, COM_VELMOR_ZYR_CLIENT__NOTEBOOK_FILE, DEFAULT_FILE, true, false, false, false, false, false)
KELDAR_DEFINE_NODE_ID_DESCRIPTOR(Map, COM_VELMOR_ZYR_CLIENT__MAP, ICON_MAP, false, false, false, false, false, false)
KELDAR_DEFINE_NODE_ID_DESCRIPTOR(Browse, COM_VELMOR_ZYR_CLIENT__BROWSE, DEFAULT_LIBRARY, false, false, true, false, false, false)
KELDAR_DEFINE_NODE_ID_DESCRIPTOR(BrowseRoot, COM_VELMOR_ZYR_CLIENT__BROWSE_ROOT, BROWSE_ROOT, false, false, true, false, false, false)
KELDAR_DEFINE_NODE_ID_DESCRIPTOR(BrowseSourceLocationsRoot, COM_VELMOR_ZYR_CLIENT__BROWSE_SOURCE_LOCATIONS_ROOT, BROWSE_SOURCE_LOCATIONS_ROOT, false, false, true, true, false, false)
KELDAR_DEFINE_NODE_ID_DESCRIPTOR(BrowseLibrariesRoot, COM_VELMOR_ZYR_CLIENT__BROWSE_LIBRARIES_ROOT, BROWSE_LIBRARIES_ROOT, false, false, true, false, false, false)
KELDAR_DEFINE_NODE_ID_DESCRIPTOR(BrowseChannelNode, COM_VELMOR_ZYR_CLIENT__BROWSE_CHANNEL_NODE, ICON_WORKSPACE_FOLDER, true, false, true, true, false, false)
KELDAR_DEFINE_NODE_ID_DESCRIPTOR(BrowseLibrary, COM_VELMOR_ZYR_CLIENT__BROWSE_LIBRARY, DEFAULT_LIBRARY, false, false, true, true, false, false)
KELDAR_DEFINE_NODE_ID_DESCRIPTOR(BrowseLibraryGroup, COM_VELMOR_ZYR_CLIENT__BROWSE_LIBRARY_GROUP, DEFAULT_LIBRARY, false, false, true, true, false, false)
KELDAR_DEFINE_NODE_ID_DESCRIPTOR(BrowseSearch, COM_VELMOR_ZYR_CLIENT__BROWSE_SEARCH, ICON_SEARCHES_SMALL, false, false, true, true, false, false)
KELDAR_DEFINE_NODE_ID_DESCRIPTOR(FormLibrary, COM_VELMOR_ZYR_CLIENT__FORM_LIBRARY, DEFAULT_LIBRARY, false, false, false, false, false, false)
KELDAR_DEFINE_NODE_ID_DESCRIPTOR(FormSubmenu, COM_VELMOR_ZYR_CLIENT__FORM_SUBMENU, DEFAULT_LIBRARY, false, false, false, false, false, false)
KELDAR_DEFINE_NODE_ID_DESCRIPTOR(FormInstance, COM_VELMOR_ZYR_CLIENT__FORM_INSTANCE, DEFAULT_LIBRARY, false, false, false, false, false, false)
KELDAR_DEFINE_NODE_ID_DESCRIPTOR(PdfFileList, COM_VELMOR_ZYR_CLIENT__PDF_FILE_LIST, TYPE_FOLDER, false, false, false, false, false, false)
KELDAR_DEFINE_NODE_ID_DESCRIPTOR(PdfAttachment, COM_VELMOR_ZYR_CLIENT__PDF_ATTACHMENT, DEFAULT_FILE, false, false, false, false, false, false)
KELDAR_DEFINE_NODE_ID_DESCRIPTOR(CompoundFileMember, COM_VELMOR_ZYR_CLIENT__COMPOUND_FILE_MEMBER, DEFAULT_FILE, false, false, false, false, false, false)
#undef KELDAR_DEFINE_NODE_ID_DESCRIPTOR

} // namespace NodeIDTypes

// Boost.Serialization default-constructs an object when it loads one through a pointer, and
// serialize() then overwrites the -1 with the archived value. Until that has happened the identity
// is only a placeholder.
template <class T>
NodeIDConcreteType<T>::NodeIDConcreteType()
    : NodeID(-1)
{
}

// No range check: any signed 64-bit value is accepted, negative ones included. The text form
// prints the value as unsigned, so a ChannelNode of -1 reads "ChannelNode-18446744073709551615".
template <class T>
NodeIDConcreteType<T>::NodeIDConcreteType(const value_t& value)
    : NodeID(value)
{
}

// Copies the value but not the ownership: the base starts a fresh shared-from-this link, so
// getHandle() on the copy throws boost::bad_weak_ptr until a shared pointer owns the copy itself.
template <class T>
NodeIDConcreteType<T>::NodeIDConcreteType(const NodeIDConcreteType& other)
    : NodeID(other)
{
}

// The local static exists once for each T, which is what lets the descriptor's address stand for
// the type and feed the hash code. Being static, it also serves callers that have no identity at
// hand, as the entity handle conversion does for the plain Library and ChannelNode names.
template <class T>
const NodeID::NodeType& NodeIDConcreteType<T>::type()
{
    // Made once (the guard is lock-free after the first call) and leaked on
    // purpose: identities compared during static destruction must not meet
    // a freed descriptor.
    static const T* const instance = new T();
    return *instance;
}

// The virtual way to the same descriptor, for callers that hold only a NodeID; two identities of
// one concrete class therefore get the very same object.
template <class T>
const NodeID::NodeType& NodeIDConcreteType<T>::getType() const
{
    return type();
}

// Passes on the value alone, so the result shares no ownership with this object and works even
// when this one lives on the stack. make_shared also sets the link that getHandle() needs, and the
// clone equals its source in type, value and hash code.
template <class T>
NodeIDPtr NodeIDConcreteType<T>::clone() const
{
    return boost::make_shared<NodeIDConcreteType>(getValue());
}

// Equal in content to clone(); only the allocation differs, since make_shared places the object
// and its reference counts in one block and this form keeps them apart.
template <class T>
NodeIDPtr NodeIDConcreteType<T>::serialise_clone() const
{
    // An allocation of its own with its own ownership record; the shared
    // pointer sets the shared-from-this link.
    return NodeIDPtr(new NodeIDConcreteType(getValue()));
}

// The export registrations (keys in NodeIDSerialization.h), made in
// catalogue order during static initialisation, with pointer serializers for
// the text archives. NodeID.cpp
// refers to nodeIDExportsRegistered so that linking any use of NodeID from
// the static library also links these registrations.
template class NodeIDConcreteType<NodeIDTypes::ChannelNode_type>;
// The instantiation above emits the members of the class, whose template bodies are visible only
// in this file, so other files can link to them. The export ties the class to its key and
// instantiates its pointer serializers for the archive types already included, which is why the
// archive headers must stay above. Without the export, archiving the class through a NodeIDPtr
// would throw an unregistered-class exception, because the pointer's static type is only the
// abstract NodeID.
BOOST_CLASS_EXPORT_IMPLEMENT(NodeIDConcreteType<NodeIDTypes::ChannelNode_type>)
template class NodeIDConcreteType<NodeIDTypes::Library_type>;
// The key written to an archive is the class name text
// "NodeIDConcreteType<NodeIDTypes::Library_type>", not the model-type name. Saved archives
// therefore depend on the key and are untouched by a change to the model-type string.
BOOST_CLASS_EXPORT_IMPLEMENT(NodeIDConcreteType<NodeIDTypes::Library_type>)
template class NodeIDConcreteType<NodeIDTypes::Search_type>;
BOOST_CLASS_EXPORT_IMPLEMENT(NodeIDConcreteType<NodeIDTypes::Search_type>)
template class NodeIDConcreteType<NodeIDTypes::LibraryRoot_type>;
BOOST_CLASS_EXPORT_IMPLEMENT(NodeIDConcreteType<NodeIDTypes::LibraryRoot_type>)
template class NodeIDConcreteType<NodeIDTypes::PinboardRoot_type>;
BOOST_CLASS_EXPORT_IMPLEMENT(NodeIDConcreteType<NodeIDTypes::PinboardRoot_type>)
template class NodeIDConcreteType<NodeIDTypes::SearchesMenuRoot_type>;
BOOST_CLASS_EXPORT_IMPLEMENT(NodeIDConcreteType<NodeIDTypes::SearchesMenuRoot_type>)
template class NodeIDConcreteType<NodeIDTypes::WorkspaceRoot_type>;
BOOST_CLASS_EXPORT_IMPLEMENT(NodeIDConcreteType<NodeIDTypes::WorkspaceRoot_type>)
template class NodeIDConcreteType<NodeIDTypes::RecentRoot_type>;
BOOST_CLASS_EXPORT_IMPLEMENT(NodeIDConcreteType<NodeIDTypes::RecentRoot_type>)
template class NodeIDConcreteType<NodeIDTypes::RecentGroup_type>;
BOOST_CLASS_EXPORT_IMPLEMENT(NodeIDConcreteType<NodeIDTypes::RecentGroup_type>)
template class NodeIDConcreteType<NodeIDTypes::FavouritesRoot_type>;
BOOST_CLASS_EXPORT_IMPLEMENT(NodeIDConcreteType<NodeIDTypes::FavouritesRoot_type>)
template class NodeIDConcreteType<NodeIDTypes::MenuRoot_type>;
BOOST_CLASS_EXPORT_IMPLEMENT(NodeIDConcreteType<NodeIDTypes::MenuRoot_type>)
template class NodeIDConcreteType<NodeIDTypes::SavedSearch_type>;
BOOST_CLASS_EXPORT_IMPLEMENT(NodeIDConcreteType<NodeIDTypes::SavedSearch_type>)
template class NodeIDConcreteType<NodeIDTypes::PinboardGroup_type>;
BOOST_CLASS_EXPORT_IMPLEMENT(NodeIDConcreteType<NodeIDTypes::PinboardGroup_type>)
template class NodeIDConcreteType<NodeIDTypes::Workspace_type>;
BOOST_CLASS_EXPORT_IMPLEMENT(NodeIDConcreteType<NodeIDTypes::Workspace_type>)
template class NodeIDConcreteType<NodeIDTypes::WorkspaceFolder_type>;
BOOST_CLASS_EXPORT_IMPLEMENT(NodeIDConcreteType<NodeIDTypes::WorkspaceFolder_type>)
template class NodeIDConcreteType<NodeIDTypes::LocalFileRoot_type>;
BOOST_CLASS_EXPORT_IMPLEMENT(NodeIDConcreteType<NodeIDTypes::LocalFileRoot_type>)
template class NodeIDConcreteType<NodeIDTypes::LocalFile_type>;
BOOST_CLASS_EXPORT_IMPLEMENT(NodeIDConcreteType<NodeIDTypes::LocalFile_type>)
template class NodeIDConcreteType<NodeIDTypes::AnnotationBackup_type>;
BOOST_CLASS_EXPORT_IMPLEMENT(NodeIDConcreteType<NodeIDTypes::AnnotationBackup_type>)
template class NodeIDConcreteType<NodeIDTypes::RecentHistory_type>;
BOOST_CLASS_EXPORT_IMPLEMENT(NodeIDConcreteType<NodeIDTypes::RecentHistory_type>)
template class NodeIDConcreteType<NodeIDTypes::NotebookFile_type>;
BOOST_CLASS_EXPORT_IMPLEMENT(NodeIDConcreteType<NodeIDTypes::NotebookFile_type>)
template class NodeIDConcreteType<NodeIDTypes::Map_type>;
BOOST_CLASS_EXPORT_IMPLEMENT(NodeIDConcreteType<NodeIDTypes::Map_type>)
template class NodeIDConcreteType<NodeIDTypes::Browse_type>;
BOOST_CLASS_EXPORT_IMPLEMENT(NodeIDConcreteType<NodeIDTypes::Browse_type>)
template class NodeIDConcreteType<NodeIDTypes::BrowseRoot_type>;
BOOST_CLASS_EXPORT_IMPLEMENT(NodeIDConcreteType<NodeIDTypes::BrowseRoot_type>)
template class NodeIDConcreteType<NodeIDTypes::BrowseSourceLocationsRoot_type>;
BOOST_CLASS_EXPORT_IMPLEMENT(NodeIDConcreteType<NodeIDTypes::BrowseSourceLocationsRoot_type>)
template class NodeIDConcreteType<NodeIDTypes::BrowseLibrariesRoot_type>;
BOOST_CLASS_EXPORT_IMPLEMENT(NodeIDConcreteType<NodeIDTypes::BrowseLibrariesRoot_type>)
template class NodeIDConcreteType<NodeIDTypes::BrowseChannelNode_type>;
// Archives keep browse types apart: a BrowseChannelNode comes back as one, whereas its JSON object
// form comes back as a ChannelNode.
BOOST_CLASS_EXPORT_IMPLEMENT(NodeIDConcreteType<NodeIDTypes::BrowseChannelNode_type>)
template class NodeIDConcreteType<NodeIDTypes::BrowseLibrary_type>;
BOOST_CLASS_EXPORT_IMPLEMENT(NodeIDConcreteType<NodeIDTypes::BrowseLibrary_type>)
template class NodeIDConcreteType<NodeIDTypes::BrowseLibraryGroup_type>;
BOOST_CLASS_EXPORT_IMPLEMENT(NodeIDConcreteType<NodeIDTypes::BrowseLibraryGroup_type>)
template class NodeIDConcreteType<NodeIDTypes::BrowseSearch_type>;
BOOST_CLASS_EXPORT_IMPLEMENT(NodeIDConcreteType<NodeIDTypes::BrowseSearch_type>)
template class NodeIDConcreteType<NodeIDTypes::FormLibrary_type>;
BOOST_CLASS_EXPORT_IMPLEMENT(NodeIDConcreteType<NodeIDTypes::FormLibrary_type>)
template class NodeIDConcreteType<NodeIDTypes::FormSubmenu_type>;
BOOST_CLASS_EXPORT_IMPLEMENT(NodeIDConcreteType<NodeIDTypes::FormSubmenu_type>)
template class NodeIDConcreteType<NodeIDTypes::FormInstance_type>;
// Likewise a FormInstance survives archiving unchanged, since only fileName() goes through the
// ChannelNode form.
BOOST_CLASS_EXPORT_IMPLEMENT(NodeIDConcreteType<NodeIDTypes::FormInstance_type>)
template class NodeIDConcreteType<NodeIDTypes::PdfFileList_type>;
BOOST_CLASS_EXPORT_IMPLEMENT(NodeIDConcreteType<NodeIDTypes::PdfFileList_type>)
template class NodeIDConcreteType<NodeIDTypes::PdfAttachment_type>;
BOOST_CLASS_EXPORT_IMPLEMENT(NodeIDConcreteType<NodeIDTypes::PdfAttachment_type>)
template class NodeIDConcreteType<NodeIDTypes::CompoundFileMember_type>;
// Registered although shouldPersist() is false for it: archiveToString() does not consult that
// flag and must be able to write any type.
BOOST_CLASS_EXPORT_IMPLEMENT(NodeIDConcreteType<NodeIDTypes::CompoundFileMember_type>)

namespace NodeIDTypes {
// A namespace-scope const has internal linkage by default; extern makes this one visible to
// NodeID.cpp, whose reference pulls this object file out of the static library. If that reference
// went away, the linker could drop the file along with its registrations. The value is a
// compile-time constant, so reading true says nothing about whether the registrations have already
// run.
extern const bool nodeIDExportsRegistered = true;
} // namespace NodeIDTypes
