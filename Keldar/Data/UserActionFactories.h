#pragma once
// The makers of the clipboard, view, library and share-link user actions,
// which the node action manager's create operations hand on to. Each
// returns an empty pointer for an empty node or a node list with an empty
// entry. Any thread may call; the actions they make are used on one.

#include "Keldar/Data/ActionOnMultipleNodes.h"
#include "Keldar/Util/ClipboardHelper.h"

#include <boost/shared_ptr.hpp>

#include <string>

class AddToLibraryUserAction;
class CreateLinkUserAction;
class CutCopyUserAction;
class DropUserAction;
class OpenExternallyUserAction;
class PasteUserAction;
class PreviewUserAction;
class RemoveFromLibraryUserAction;

namespace UserActionFactories {

boost::shared_ptr<CutCopyUserAction> createCutCopyAction(const NodeList& nodes, ClipboardActionStyle style,
                                                         const ClipboardHelperPtr& clipboard);
boost::shared_ptr<PasteUserAction> createPasteAction(const boost::shared_ptr<Node>& destination,
                                                     const std::string& locationPath,
                                                     const ClipboardHelperPtr& clipboard);
boost::shared_ptr<DropUserAction> createDropAction(const boost::shared_ptr<Node>& destination,
                                                   const std::string& locationPath,
                                                   const ClipboardHelperPtr& clipboard);
boost::shared_ptr<PreviewUserAction> createPreviewAction(const boost::shared_ptr<Node>& node);
boost::shared_ptr<OpenExternallyUserAction> createOpenExternallyAction(const boost::shared_ptr<Node>& node);
boost::shared_ptr<AddToLibraryUserAction> createAddToLibraryAction(const boost::shared_ptr<Node>& node,
                                                                   long long libraryId,
                                                                   const std::string& displayName);
boost::shared_ptr<RemoveFromLibraryUserAction> createRemoveFromLibraryAction(const boost::shared_ptr<Node>& node,
                                                                             long long libraryId,
                                                                             const std::string& libraryName);
boost::shared_ptr<CreateLinkUserAction> createLinkUserAction(const boost::shared_ptr<Node>& node);

} // namespace UserActionFactories
