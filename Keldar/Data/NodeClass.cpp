#include "Keldar/Data/NodeClass.h"

#include "Keldar/Data/NodeIDTypes.h"
#include "Ostrum/Debug/Assert.h"
#include "Ostrum/Debug/Channel.h"

#include <boost/make_shared.hpp>

#include <ostream>
#include <utility>

namespace {

// Walks the node types until one's model-type name makes a class equal to
// the wanted one, and makes an identity of that type.
class FirstNonNullWith {
public:
    FirstNonNullWith(NodeID::value_t value, const NodeClass& wanted)
        : value_(value)
        , wanted_(wanted)
    {
    }

    template <class T>
    bool visit()
    {
        const NodeClass candidate
            = NodeClass::withModelName(NodeIDConcreteType<T>::type().getModelType());
        if (candidate == wanted_) {
            result_ = boost::make_shared<NodeIDConcreteType<T>>(value_);
            return false;
        }
        return true;
    }

    const NodeIDPtr& result() const { return result_; }

private:
    NodeID::value_t value_;
    NodeClass wanted_;
    NodeIDPtr result_;
};

} // namespace

NodeClass::NodeClass(std::string modelName)
{
    ZYR_ASSERT(!modelName.empty());
    modelName_ = std::move(modelName);
}

NodeClass NodeClass::withModelName(const std::string& modelName)
{
    return NodeClass(modelName);
}

NodeIDPtr NodeClass::makeNodeID(NodeID::value_t value) const
{
    FirstNonNullWith visitor(value, *this);
    visitNodeIDTypes(visitor);
    if (!visitor.result()) {
        ZYR_WARN("NodeHandle", "Couldn't make a NodeIDPtr from {0}", *this);
    }
    return visitor.result();
}

std::ostream& operator<<(std::ostream& out, const NodeClass& nodeClass)
{
    const std::string name = nodeClass.getModelName();
    if (name.empty()) {
        return out << "NodeClass()";
    }
    const std::string::size_type dot = name.rfind('.');
    return out << (dot == std::string::npos ? name : name.substr(dot + 1));
}

namespace NodeClasses {
const NodeClass ChannelNode("com.velmor.zyr.model.ChannelNode");
const NodeClass Library("com.velmor.zyr.client.Library");
const NodeClass Search("com.velmor.zyr.client.Search");
const NodeClass LibraryRoot("com.velmor.zyr.client.LibraryRoot");
const NodeClass PinboardRoot("com.velmor.zyr.client.PinboardRoot");
const NodeClass PinboardGroup("com.velmor.zyr.client.PinboardGroup");
const NodeClass SearchesMenuRoot("com.velmor.zyr.client.SearchesMenuRoot");
const NodeClass SavedSearch("com.velmor.zyr.client.SavedSearch");
const NodeClass WorkspaceRoot("com.velmor.zyr.client.WorkspaceRoot");
const NodeClass RecentRoot("com.velmor.zyr.client.RecentRoot");
const NodeClass RecentGroup("com.velmor.zyr.client.RecentGroup");
const NodeClass RecentHistory("com.velmor.zyr.client.RecentHistory");
const NodeClass FavouritesRoot("com.velmor.zyr.client.FavouritesRoot");
const NodeClass MenuRoot("com.velmor.zyr.client.MenuRoot");
const NodeClass Workspace("com.velmor.zyr.client.Workspace");
const NodeClass WorkspaceFolder("com.velmor.zyr.client.WorkspaceFolder");
const NodeClass LocalFileRoot("com.velmor.zyr.client.LocalFileRoot");
const NodeClass LocalFile("com.velmor.zyr.client.LocalFile");
const NodeClass AnnotationBackup("com.velmor.zyr.client.AnnotationBackup");
const NodeClass NotebookFile("com.velmor.zyr.client.NotebookFile");
const NodeClass Map("com.velmor.zyr.client.Map");
const NodeClass Browse("com.velmor.zyr.client.Browse");
const NodeClass BrowseRoot("com.velmor.zyr.client.BrowseRoot");
const NodeClass BrowseLibrariesRoot("com.velmor.zyr.client.BrowseLibrariesRoot");
const NodeClass BrowseSourceLocationsRoot("com.velmor.zyr.client.BrowseSourceLocationsRoot");
const NodeClass BrowseChannelNode("com.velmor.zyr.client.BrowseChannelNode");
const NodeClass BrowseLibrary("com.velmor.zyr.client.BrowseLibrary");
const NodeClass BrowseLibraryGroup("com.velmor.zyr.client.BrowseLibraryGroup");
const NodeClass BrowseSearch("com.velmor.zyr.client.BrowseSearch");
const NodeClass FormLibrary("com.velmor.zyr.client.FormLibrary");
const NodeClass FormSubmenu("com.velmor.zyr.client.FormSubmenu");
const NodeClass FormInstance("com.velmor.zyr.client.FormInstance");
const NodeClass PdfFileList("com.velmor.zyr.client.PdfFileList");
const NodeClass PdfAttachment("com.velmor.zyr.client.PdfAttachment");
const NodeClass CompoundFileMember("com.velmor.zyr.client.CompoundFileMember");
} // namespace NodeClasses
