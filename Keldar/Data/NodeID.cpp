#include "Keldar/Data/NodeID.h"

#include "Keldar/Data/NodeClass.h"
#include "Keldar/Data/NodeIDTypes.h"
#include "Ostrum/Debug/Assert.h"

#include <boost/filesystem/path.hpp>
#include <boost/lexical_cast.hpp>
#include <boost/make_shared.hpp>
#include <boost/tokenizer.hpp>

#include <array>
#include <ostream>
#include <utility>

namespace NodeIDTypes {
extern const bool nodeIDExportsRegistered;
} // namespace NodeIDTypes

namespace {

// Whatever links NodeID from the static library links the archive export
// registrations with it, so every executable can read archived identities.
[[gnu::used]] const bool* const exportsAnchor = &NodeIDTypes::nodeIDExportsRegistered;

template <class T>
bool isType(const NodeID& id)
{
    return id.getType() == NodeIDConcreteType<T>::type();
}

template <class T>
NodeIDPtr makeOf(NodeID::value_t value)
{
    return boost::make_shared<NodeIDConcreteType<T>>(value);
}

typedef NodeIDPtr (*Maker)(NodeID::value_t);
typedef const NodeID::NodeType& (*TypeOf)();

struct ReadBackType {
    TypeOf type;
    Maker make;
};

#define KELDAR_READ_BACK(Name)                                                                     \
    ReadBackType                                                                                   \
    {                                                                                              \
        &NodeIDConcreteType<NodeIDTypes::Name##_type>::type, &makeOf<NodeIDTypes::Name##_type>     \
    }

// The types whose text form is read back, in the order they are tried.
const std::array<ReadBackType, 26> readBackTypes = {
    KELDAR_READ_BACK(ChannelNode),      KELDAR_READ_BACK(BrowseChannelNode),
    KELDAR_READ_BACK(LocalFile),        KELDAR_READ_BACK(AnnotationBackup),
    KELDAR_READ_BACK(Library),          KELDAR_READ_BACK(FormInstance),
    KELDAR_READ_BACK(BrowseLibrary),    KELDAR_READ_BACK(BrowseSearch),
    KELDAR_READ_BACK(RecentRoot),       KELDAR_READ_BACK(LibraryRoot),
    KELDAR_READ_BACK(WorkspaceRoot),    KELDAR_READ_BACK(Workspace),
    KELDAR_READ_BACK(WorkspaceFolder),  KELDAR_READ_BACK(PinboardRoot),
    KELDAR_READ_BACK(SearchesMenuRoot), KELDAR_READ_BACK(FavouritesRoot),
    KELDAR_READ_BACK(MenuRoot),         KELDAR_READ_BACK(RecentGroup),
    KELDAR_READ_BACK(RecentHistory),    KELDAR_READ_BACK(PinboardGroup),
    KELDAR_READ_BACK(Map),              KELDAR_READ_BACK(SavedSearch),
    KELDAR_READ_BACK(Search),           KELDAR_READ_BACK(PdfFileList),
    KELDAR_READ_BACK(PdfAttachment),    KELDAR_READ_BACK(CompoundFileMember),
};

#undef KELDAR_READ_BACK

} // namespace

const std::string NodeID::FIELD_value = "id";
const std::string NodeID::FIELD_modelType = "type";
const std::wstring NodeID::wFIELD_value = L"id";
const std::wstring NodeID::wFIELD_modelType = L"type";

// --- NodeID::NodeType -----------------------------------------------------

bool NodeID::NodeType::getIsContentNode() const { return false; }
bool NodeID::NodeType::getIsMainMenuNode() const { return false; }
bool NodeID::NodeType::getIsBrowseNode() const { return false; }
bool NodeID::NodeType::getFetchesChildrenFromServer() const { return false; }
bool NodeID::NodeType::getShowsChildrenInMainMenu() const { return false; }
bool NodeID::NodeType::getHasEditButton() const { return false; }

std::string NodeID::NodeType::shortModelType() const
{
    const std::string& name = getModelType();
    const std::string::size_type dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(dot + 1);
}

bool NodeID::NodeType::operator==(const NodeType& other) const
{
    // Every type has a model-type constant of its own.
    return &getModelType() == &other.getModelType();
}

bool NodeID::NodeType::operator<(const NodeType& other) const
{
    return getModelType() < other.getModelType();
}

// --- NodeID ---------------------------------------------------------------

NodeID::~NodeID() = default;

std::uint64_t NodeID::getHashCode() const
{
    return Zyr::hash(static_cast<std::uint64_t>(value_), getType().getHashCode());
}

NodeIDPtr NodeID::make(const NodeClass& nodeClass, value_t value)
{
    return nodeClass.makeNodeID(value);
}

NodeIDPtr NodeID::make(const std::string& modelType, value_t value)
{
    return NodeClass::withModelName(modelType).makeNodeID(value);
}

NodeIDPtr NodeID::makeChannelNodeID(value_t value)
{
    return makeOf<NodeIDTypes::ChannelNode_type>(value);
}

NodeIDPtr NodeID::makeFormInstanceNodeID(value_t value)
{
    return makeOf<NodeIDTypes::FormInstance_type>(value);
}

NodeIDPtr NodeID::makeLibraryNodeID(value_t value)
{
    return makeOf<NodeIDTypes::Library_type>(value);
}

NodeIDPtr NodeID::makeFormLibraryNodeID(value_t value)
{
    return makeOf<NodeIDTypes::FormLibrary_type>(value);
}

// Tokens are split at "-" with empty ones dropped; a missing or extra token
// is reported and the parse goes on with what it has. The id converts as an
// unsigned 64-bit number whose bit pattern is the value, before the type is
// looked at, so a bad id throws boost::bad_lexical_cast whatever the type.
NodeIDPtr NodeID::constructFromFileNameString(const std::string& text)
{
    typedef boost::tokenizer<boost::char_separator<char>> Tokenizer;
    const boost::char_separator<char> separator("-");
    const Tokenizer tok(text, separator);
    Tokenizer::const_iterator it = tok.begin();

    ZYR_ASSERT(it != tok.end());
    std::string typeToken;
    if (it != tok.end()) {
        typeToken = *it++;
    }
    ZYR_ASSERT(it != tok.end());
    std::string idToken;
    if (it != tok.end()) {
        idToken = *it++;
    }
    ZYR_ASSERT(it == tok.end());

    const value_t value = static_cast<value_t>(boost::lexical_cast<std::uint64_t>(idToken));
    for (const ReadBackType& candidate : readBackTypes) {
        if (candidate.type().shortModelType() == typeToken) {
            return candidate.make(value);
        }
    }
    return NodeIDPtr();
}

NodeIDPtr NodeID::constructFromFileName(const boost::filesystem::path& path)
{
    return constructFromFileNameString(path.filename().string());
}

const std::string& NodeID::getModelType() const
{
    return getType().getModelType();
}

std::string NodeID::getDefaultIcon() const
{
    return getType().getDefaultIcon();
}

NodeIDPtr NodeID::getHandle() const
{
    return shared_from_this();
}

NodeClass NodeID::getClass() const
{
    return NodeClass::withModelName(getModelType());
}

std::string NodeID::toString() const
{
    return getType().shortModelType() + "-" + std::to_string(static_cast<std::uint64_t>(value_));
}

std::string NodeID::fileName() const
{
    return normaliseFormInstanceToChannelNode()->toString();
}

NodeIDPtr NodeID::normaliseFormInstanceToChannelNode() const
{
    return isFormInstance() ? makeChannelNodeID(value_) : clone();
}

bool NodeID::operator==(const NodeID& other) const
{
    return getType() == other.getType() && value_ == other.value_;
}

bool NodeID::operator<(const NodeID& other) const
{
    if (getType() < other.getType()) {
        return true;
    }
    if (getType() != other.getType()) {
        return false;
    }
    return value_ < other.value_;
}

bool NodeID::equals(const NodeIDPtr& other) const
{
    return other && *this == *other;
}

bool NodeID::isChannelNode() const { return isType<NodeIDTypes::ChannelNode_type>(*this); }
bool NodeID::isBrowseChannelNode() const { return isType<NodeIDTypes::BrowseChannelNode_type>(*this); }
bool NodeID::isChannelNodeOrBrowse() const { return isChannelNode() || isBrowseChannelNode(); }

bool NodeID::isBrowseType() const
{
    using namespace NodeIDTypes;
    return isType<BrowseChannelNode_type>(*this) || isType<BrowseLibrary_type>(*this)
        || isType<BrowseSourceLocationsRoot_type>(*this) || isType<BrowseLibrariesRoot_type>(*this)
        || isType<BrowseRoot_type>(*this) || isType<BrowseLibraryGroup_type>(*this)
        || isType<BrowseSearch_type>(*this);
}

bool NodeID::isMenuRoot() const { return isType<NodeIDTypes::MenuRoot_type>(*this); }
bool NodeID::isFormSubmenu() const { return isType<NodeIDTypes::FormSubmenu_type>(*this); }
bool NodeID::isFormLibrary() const { return isType<NodeIDTypes::FormLibrary_type>(*this); }
bool NodeID::isFormInstance() const { return isType<NodeIDTypes::FormInstance_type>(*this); }
bool NodeID::isLibrary() const { return isType<NodeIDTypes::Library_type>(*this); }
bool NodeID::isLibraryRoot() const { return isType<NodeIDTypes::LibraryRoot_type>(*this); }
bool NodeID::isBrowseLibrary() const { return isType<NodeIDTypes::BrowseLibrary_type>(*this); }
bool NodeID::isRecentGroup() const { return isType<NodeIDTypes::RecentGroup_type>(*this); }
bool NodeID::isBrowseRoot() const { return isType<NodeIDTypes::BrowseRoot_type>(*this); }
bool NodeID::isSearch() const { return isType<NodeIDTypes::Search_type>(*this); }
bool NodeID::isBrowseSearch() const { return isType<NodeIDTypes::BrowseSearch_type>(*this); }
bool NodeID::isSavedSearch() const { return isType<NodeIDTypes::SavedSearch_type>(*this); }
bool NodeID::isNotebookFile() const { return isType<NodeIDTypes::NotebookFile_type>(*this); }
bool NodeID::isLocalFile() const { return isType<NodeIDTypes::LocalFile_type>(*this); }
bool NodeID::isWorkspace() const { return isType<NodeIDTypes::Workspace_type>(*this); }
bool NodeID::isWorkspaceRoot() const { return isType<NodeIDTypes::WorkspaceRoot_type>(*this); }
bool NodeID::isWorkspaceFolder() const { return isType<NodeIDTypes::WorkspaceFolder_type>(*this); }
bool NodeID::isCompoundFileMember() const { return isType<NodeIDTypes::CompoundFileMember_type>(*this); }
bool NodeID::isAnnotationBackup() const { return isType<NodeIDTypes::AnnotationBackup_type>(*this); }
bool NodeID::isPinboardRoot() const { return isType<NodeIDTypes::PinboardRoot_type>(*this); }
bool NodeID::isPinboardGroup() const { return isType<NodeIDTypes::PinboardGroup_type>(*this); }
bool NodeID::shouldPersist() const { return !isCompoundFileMember(); }

std::ostream& operator<<(std::ostream& out, const NodeID& id)
{
    return out << id.toString();
}

std::ostream& operator<<(std::ostream& out, const NodeIDPtr& id)
{
    return out << "NodeIDPtr(" << (id ? id->toString() : std::string("<<empty>>")) << ")";
}
