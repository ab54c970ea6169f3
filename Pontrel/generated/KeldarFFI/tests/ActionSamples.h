/*
 * Builds a ready-made action object for tests, with fixed arguments and no login, store or system
 * clipboard behind it. Makers for classes that take just a node go through nodeAction, and
 * serverAction does the same for classes that take a server and a node list; the rest pass their
 * extra arguments themselves. Each call builds a new action over a new node, and a new clipboard
 * where one is needed, so changing one sample leaves the others alone. The caller shares ownership
 * through the returned pointer.
 */
#pragma once
// One object of each action class, as the interface's tests make them: over a
// browse-root node, a server node action without a server, the user actions
// that read a clipboard over an in-memory one.

#include "Keldar/Data/ActionOnMultipleNodes.h"
#include "Keldar/Data/AddToLibraryUserAction.h"
#include "Keldar/Data/CreateFolderUserAction.h"
#include "Keldar/Data/CreateLinkUserAction.h"
#include "Keldar/Data/CutCopyUserAction.h"
#include "Keldar/Data/DeleteUserAction.h"
#include "Keldar/Data/EmailAction.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeSource/BrowseSource.h"
#include "Keldar/Data/OpenExternallyUserAction.h"
#include "Keldar/Data/PasteUserAction.h"
#include "Keldar/Data/PreviewUserAction.h"
#include "Keldar/Data/RemoveFromLibraryUserAction.h"
#include "Keldar/Data/RenameUserAction.h"
#include "Keldar/Data/ServerNodeAction.h"
#include "Keldar/Data/tests/InMemoryClipboard.h"
#include "Keldar/Server/ExternalLinks/SearchLinkAction.h"
#include "Keldar/Server/Server.h"

#include <boost/make_shared.hpp>

namespace ActionSamples {

// The node is built from an id alone, so a sample can't count on a title, a session or a parent.
inline boost::shared_ptr<Node> node() { return boost::make_shared<Node>(BrowseSource::getBrowseRootID()); }

// Each call gives a separate clipboard. A copy action and a paste action from these makers
// therefore don't see each other's content; a test that needs that must pass one clipboard to
// both.
inline boost::shared_ptr<ClipboardHelper> clipboard() { return boost::make_shared<VelmorTest::InMemoryClipboard>(); }

// Fits action classes that can be constructed from a single node.
template <class Action>
boost::shared_ptr<Action> nodeAction()
{
    return boost::make_shared<Action>(node());
}

// The server pointer is null, so Action must accept that in its constructor, and anything that
// reaches for the server is out of bounds for these samples. The list holds exactly one node.
template <class Action>
boost::shared_ptr<Action> serverAction()
{
    return boost::make_shared<Action>(boost::shared_ptr<Server>(), NodeList{node()});
}

inline boost::shared_ptr<PreviewUserAction> previewUserAction() { return nodeAction<PreviewUserAction>(); }

inline boost::shared_ptr<CreateFolderUserAction> createFolderUserAction()
{
    return boost::make_shared<CreateFolderUserAction>(node(), "Top");
}

inline boost::shared_ptr<RenameUserAction> renameUserAction()
{
    return boost::make_shared<RenameUserAction>(node(), "Top");
}

inline boost::shared_ptr<CutCopyUserAction> cutCopyUserAction()
{
    // The copy style is fixed here; a test of cutting has to build its own action.
    return boost::make_shared<CutCopyUserAction>(NodeList{node()}, ClipboardActionStyle::Copy, clipboard());
}

inline boost::shared_ptr<PasteUserAction> pasteUserAction()
{
    return boost::make_shared<PasteUserAction>(node(), "Top", clipboard());
}

inline boost::shared_ptr<DropUserAction> dropUserAction()
{
    // Takes the same arguments as the paste sample, so the two differ only in their class.
    return boost::make_shared<DropUserAction>(node(), "Top", clipboard());
}

inline boost::shared_ptr<DeleteUserAction> deleteUserAction()
{
    return boost::make_shared<DeleteUserAction>(NodeList{node()}, "Top");
}

inline boost::shared_ptr<OpenExternallyUserAction> openExternallyUserAction()
{
    return nodeAction<OpenExternallyUserAction>();
}

inline boost::shared_ptr<AddToLibraryUserAction> addToLibraryUserAction()
{
    // The number 42 is used by the library removal sample too, so both refer to the same value.
    return boost::make_shared<AddToLibraryUserAction>(node(), 42, "Add to Library");
}

inline boost::shared_ptr<RemoveFromLibraryUserAction> removeFromLibraryUserAction()
{
    return boost::make_shared<RemoveFromLibraryUserAction>(node(), 42, "Library");
}

inline boost::shared_ptr<CreateLinkUserAction> createLinkUserAction() { return nodeAction<CreateLinkUserAction>(); }

inline boost::shared_ptr<SearchLinkAction> searchLinkAction() { return boost::make_shared<SearchLinkAction>("term", 0); }

} // namespace ActionSamples
