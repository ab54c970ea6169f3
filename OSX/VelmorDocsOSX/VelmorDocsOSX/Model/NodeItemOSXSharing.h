#pragma once
// NodeItemOSXSharing: the "Share" menu of a file item and what its entries
// do. The file handed to another program is always a plain copy at the
// item's sharing path, {non-secure folder}/{new UUID}/{node file name}: an
// empty placeholder made when the menu is built and filled when a share is
// chosen. A hand-off is recorded in the audit log as the document sent by
// e-mail.
//
// The sharing path lives in a side table keyed by the item, which is held
// weakly. A new menu drops the item's previous placeholder when it is still
// empty; a filled one stays (a mail program may still be reading it) until
// the non-secure folder is emptied at logout or quit.
//
// Compose e-mail is the desktop's `xdg-email`, offered when it is on PATH
// and started through the process launcher with the subject and the
// attachment as arguments; its exit status 0 is a sent mail.
//
// Threads: the GUI thread. A share that waits for a download runs on the
// GUI thread once the file is in place.

#include <functional>
#include <string>
#include <vector>

namespace Pontrel {
class NodeItem;
}

class QAction;
class QMenu;

namespace NodeItemOSX {

// The platform services this desktop has, in menu order.
enum class SharingService { ComposeEmail };
std::vector<SharingService> allowedSharingServices();

// The item's sharing path; empty when none is set.
void setSharingURL(Pontrel::NodeItem& item, const std::string& path);
std::string sharingURL(Pontrel::NodeItem& item);
// Deletes the file at the sharing path and forgets it.
void removeSharingURL(Pontrel::NodeItem& item);
void cleanupOSX(Pontrel::NodeItem& item);

// A new menu titled "Share" (the caller owns it), or null for an item
// without a node, a non-file, or a failure (logged on "NodeItem").
QMenu* sharingMenu(Pontrel::NodeItem& item);

// The menu entry's hand-off, once the document is on the device.
void shareFromService(Pontrel::NodeItem& item, const QAction& entry);
// Opens the share link dialog for the item.
void shareLink(Pontrel::NodeItem& item);

// Runs the callback now when the node's data file is present, else once on
// the GUI thread when that data's file becomes present; nothing without a
// node or node data.
void doWhenNodeDataPresent(Pontrel::NodeItem& item, std::function<void()> callback);
// A fresh plain copy moved to the destination; an empty placeholder there is
// replaced, a non-empty file left as it is.
void copyFileTo(Pontrel::NodeItem& item, const std::string& destination);
// The document was sent by e-mail, for the audit log.
void auditEmail(Pontrel::NodeItem& item);

} // namespace NodeItemOSX
