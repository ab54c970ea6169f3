#include "Keldar/Data/UserActionFactories.h"

#include "Keldar/Data/AddToLibraryUserAction.h"
#include "Keldar/Data/CreateLinkUserAction.h"
#include "Keldar/Data/CutCopyUserAction.h"
#include "Keldar/Data/OpenExternallyUserAction.h"
#include "Keldar/Data/PasteUserAction.h"
#include "Keldar/Data/PreviewUserAction.h"
#include "Keldar/Data/RemoveFromLibraryUserAction.h"

#include <boost/make_shared.hpp>

#include <algorithm>

namespace UserActionFactories {

boost::shared_ptr<CutCopyUserAction> createCutCopyAction(const NodeList& nodes, ClipboardActionStyle style,
                                                         const ClipboardHelperPtr& clipboard)
{
    if (std::any_of(nodes.begin(), nodes.end(), [](const boost::shared_ptr<Node>& node) { return !node; })) {
        return {};
    }
    return boost::make_shared<CutCopyUserAction>(nodes, style, clipboard);
}

boost::shared_ptr<PasteUserAction> createPasteAction(const boost::shared_ptr<Node>& destination,
                                                     const std::string& locationPath,
                                                     const ClipboardHelperPtr& clipboard)
{
    return destination ? boost::make_shared<PasteUserAction>(destination, locationPath, clipboard)
                       : boost::shared_ptr<PasteUserAction>();
}

boost::shared_ptr<DropUserAction> createDropAction(const boost::shared_ptr<Node>& destination,
                                                   const std::string& locationPath,
                                                   const ClipboardHelperPtr& clipboard)
{
    return destination ? boost::make_shared<DropUserAction>(destination, locationPath, clipboard)
                       : boost::shared_ptr<DropUserAction>();
}

boost::shared_ptr<PreviewUserAction> createPreviewAction(const boost::shared_ptr<Node>& node)
{
    return node ? boost::make_shared<PreviewUserAction>(node) : boost::shared_ptr<PreviewUserAction>();
}

boost::shared_ptr<OpenExternallyUserAction> createOpenExternallyAction(const boost::shared_ptr<Node>& node)
{
    return node ? boost::make_shared<OpenExternallyUserAction>(node) : boost::shared_ptr<OpenExternallyUserAction>();
}

boost::shared_ptr<AddToLibraryUserAction> createAddToLibraryAction(const boost::shared_ptr<Node>& node,
                                                                   long long libraryId,
                                                                   const std::string& displayName)
{
    return node ? boost::make_shared<AddToLibraryUserAction>(node, libraryId, displayName)
                : boost::shared_ptr<AddToLibraryUserAction>();
}

boost::shared_ptr<RemoveFromLibraryUserAction> createRemoveFromLibraryAction(const boost::shared_ptr<Node>& node,
                                                                             long long libraryId,
                                                                             const std::string& libraryName)
{
    return node ? boost::make_shared<RemoveFromLibraryUserAction>(node, libraryId, libraryName)
                : boost::shared_ptr<RemoveFromLibraryUserAction>();
}

boost::shared_ptr<CreateLinkUserAction> createLinkUserAction(const boost::shared_ptr<Node>& node)
{
    return node ? boost::make_shared<CreateLinkUserAction>(node) : boost::shared_ptr<CreateLinkUserAction>();
}

} // namespace UserActionFactories
