#pragma once
// NodeItemOSX: what the desktop's screens do with one node item beyond
// browsing it: its icon and preview picture, putting it on a pasteboard,
// opening it in another program with the editor followed, and uploading a
// new version of it. Free functions: the bridge's item class gains no
// members. Each takes the item's core node first (NodeItemCore2::nodePtr)
// and does nothing, or gives nothing, without one.
//
// Pictures: the program's own images are files of the resource folder's
// Images/ (a name with an extension is looked up as it is; one without
// as .svg, then .png); a type's icon comes from the desktop's icon theme,
// with the program's generic document as the fall-back.
//
// Threads: the GUI thread, but for previewImage, which any thread may
// call (an icon is then drawn by a GUI-thread task while it waits).

#include <QtCore/QSize>
#include <QtGui/QIcon>
#include <QtGui/QImage>

#include <string>

namespace Pontrel {
class NodeItem;
}

class Pasteboard;

namespace NodeItemOSX {

// Null without a node (or when even the fall-backs are missing).
QIcon icon(Pontrel::NodeItem& item);
// The desktop's generic folder.
QIcon defaultFolderIcon();
QIcon tempPOCBrosweCellIcon(Pontrel::NodeItem& item);
// A file's thumbnail is drawn from a plain copy that is deleted before
// this returns; null for a file that is not on the device.
QImage previewImage(Pontrel::NodeItem& item, QSize size);

// One NodeItemPasteboardHolder of the item: with clear in place of what the
// pasteboard held, otherwise after this program's items already there.
void copyToPasteboard(Pontrel::NodeItem& item, Pasteboard& pasteboard, bool clear, bool cut, bool usePromises);
void copyToPasteboard(Pontrel::NodeItem& item, Pasteboard& pasteboard, bool usePromises);
void cutToPasteboard(Pontrel::NodeItem& item, Pasteboard& pasteboard);

// The checked-out copy's path; empty when nothing could be checked out.
// A bundle is copied in from the folder at oldPath.
std::string checkoutFileForEdit(Pontrel::NodeItem& item, bool refresh, const std::string& oldPath = std::string());

// A document the policy lets out goes to its type's default application,
// whose process the editor monitor follows; one it does not is previewed
// inside the program (ViewEvents::ShowQuickLookWindow). A document not on
// the device yet gets the not-synced alert.
void openExternally(Pontrel::NodeItem& item);

// The file goes to the item's delegate (a NodeItemUploadTarget) as a new
// version of the item in its parent; a read-only item gets an alert.
void uploadFile(Pontrel::NodeItem& item, const std::string& path);

} // namespace NodeItemOSX
