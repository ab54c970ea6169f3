// What a node item shows: its texts, icon, the predicates on its identity
// and node, the bundle rule, paths and identity comparison. Each answer is
// asked of the core at every read; only the bundle answer is kept.

#include "Pontrel/ModelExtensions/NodeItem.h"
#include "Pontrel/ModelExtensions/NodeItemPath.h"
#include "Pontrel/application/AppendingPathComponent.h"
#include "Pontrel/application/ApplicationServices.h"
#include "Pontrel/generated/Wrappers/Config.h"
#include "Pontrel/generated/Wrappers/Nodes.h"
#include "Pontrel/generated/Wrappers/Sessions.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace Pontrel {

namespace {

// The icon set whose icons are Font Awesome glyphs.
constexpr std::int32_t FontAwesomeIconSet = 3;

// Folder extensions the desktop shows as one document (packages).
constexpr std::array<std::string_view, 14> PackageExtensions{
    "app",  "bundle",  "framework", "plugin", "kext",      "pkg",        "mpkg",
    "rtfd", "pages",   "numbers",   "key",    "xcodeproj", "xcworkspace", "photoslibrary",
};

// The text after the last ".", as path extensions go: a name that starts
// with its only dot (".", ".app") has none.
std::string lowerExtension(const std::string& name)
{
    // "Notes.RTFD" gives "rtfd" and "a.tar.gz" gives "gz". A name ending in its only dot, such as
    // "notes.", gives empty text, which namesPackage turns down.
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        return {};
    }
    std::string extension = name.substr(dot + 1);
    // std::tolower is undefined for negative values other than EOF, so each character goes in as
    // unsigned char; bytes of non-ASCII names could otherwise be negative.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// Decided by the name alone: nothing is made or removed on disk, so no
// name ("." included) can reach another component's files.
bool namesPackage(const std::string& name)
{
    if (name.find('.') == std::string::npos || name.find('/') != std::string::npos || name == "..") {
        return false;
    }
    const std::string extension = lowerExtension(name);
    return !extension.empty()
        && std::find(PackageExtensions.begin(), PackageExtensions.end(), extension) != PackageExtensions.end();
}

// An identity counts only if the wrapper exists and its core pointer is set. The predicates below
// rely on this check before they call into the core.
bool present(const std::shared_ptr<NodeID>& id)
{
    return id && id->ptr != NULLPTR;
}

// The node's text, empty without a node.
std::string nodeText(const std::shared_ptr<Node>& node, std::string (Node::*read)() const)
{
    // Takes the getter as a member pointer, so the text properties below share one null check. The
    // node is passed by reference to the caller's temporary, which lives until the call ends.
    return node ? ((*node).*read)() : std::string();
}

// The identity's answer, false without an identity.
bool identityIs(const std::shared_ptr<NodeID>& id, bool (NodeID::*ask)() const)
{
    return present(id) && ((*id).*ask)();
}

std::string serverName()
{
    const std::shared_ptr<Server> server = getServer();
    return server ? server->getName() : std::string();
}

} // namespace

std::string NodeItem::displayName()
{
    return title();
}

std::string NodeItem::relativePath()
{
    return title();
}

std::string NodeItem::fullPath()
{
    // Climbs by recursion to the item without a parent, whose path is just its own title, then
    // appends one title per level on the way back. For items A > B > C, the path of C is built
    // from A, then B, then C.
    const std::shared_ptr<NodeItem> up = parent();
    return up ? appendingPathComponent(up->fullPath(), relativePath()) : relativePath();
}

std::string NodeItem::pathToLocation()
{
    const std::shared_ptr<NodeItem> up = parent();
    // An item without a parent is located at "/", although its own fullPath has no slash put
    // before it here.
    return up ? up->fullPath() : "/";
}

std::shared_ptr<NodeItemPath> NodeItem::pathFromAncestor(const std::shared_ptr<NodeItem>& ancestor)
{
    std::shared_ptr<NodeItem> self = shared_from_this();
    // The loop below starts at the parent, so it would pass by an ancestor that is this very item
    // and climb to the top. This case answers with a one-item path instead.
    if (ancestor && ancestor->equals(self)) {
        return NodeItemPath::allocWithNodeItem(std::move(self));
    }
    List chain{self};
    // Collects from this item upwards and reverses afterwards, since a path runs from the ancestor
    // down. With root > a > b > c, asking c for ancestor a collects c, b, a and returns a, b, c. A
    // null ancestor, or one that is not above this item, never matches, so the path then starts at
    // the topmost item.
    for (std::shared_ptr<NodeItem> up = parent(); up; up = up->parent()) {
        chain.push_back(up);
        if (up->equals(ancestor)) {
            break;
        }
    }
    std::reverse(chain.begin(), chain.end());
    return NodeItemPath::allocWithNodeItems(std::move(chain));
}

std::string NodeItem::location()
{
    return nodeText(node(), &Node::getChannelPath);
}

std::string NodeItem::lastModifiedDate()
{
    return nodeText(node(), &Node::getBinaryLastModifiedTimeAsString);
}

std::string NodeItem::downloadedDate()
{
    return nodeText(node(), &Node::getBinaryDownloadedTimeAsString);
}

bool NodeItem::showsChildrenInMenu() const
{
    return identityIs(nodeID(), &NodeID::getShowsChildrenInMainMenu);
}

std::int32_t NodeItem::unicodeIcon()
{
    // 0 stands for no glyph: either there is no node, or its icon belongs to another set and the
    // code point must not be drawn with this font.
    const auto current = node();
    return current && current->getIconSet() == FontAwesomeIconSet ? current->getIconUnicodeValue() : 0;
}

std::string NodeItem::defaultIcon() const
{
    const auto id = nodeID();
    return present(id) ? id->getDefaultIcon() : std::string();
}

bool NodeItem::shouldShowPreview()
{
    return node() && identityIs(nodeID(), &NodeID::isContentNode);
}

bool NodeItem::isFolder()
{
    // The core reports a bundle as a folder, so the bundle rule has to be asked first. isFile
    // makes the opposite choice, which keeps a bundle from being both.
    if (isBundle()) {
        return false;
    }
    const auto current = node();
    return current && current->isFolder();
}

bool NodeItem::isFile()
{
    if (isBundle()) {
        return true;
    }
    const auto current = node();
    return current && current->isFile();
}

bool NodeItem::isFormSubmenu() const
{
    return identityIs(nodeID(), &NodeID::isFormSubmenu);
}

bool NodeItem::isFormLibrary() const
{
    return identityIs(nodeID(), &NodeID::isFormLibrary);
}

bool NodeItem::isLibrary() const
{
    return identityIs(nodeID(), &NodeID::isLibrary);
}

bool NodeItem::isLibraryRoot() const
{
    return identityIs(nodeID(), &NodeID::isLibraryRoot);
}

bool NodeItem::isLeafItem()
{
    // The child count is read only for files and bundles; a folder is never a leaf here, even when
    // it is empty.
    return (isFile() || isBundle()) && numberOfChildren() == 0;
}

bool NodeItem::isBrowseLibrary() const
{
    return identityIs(nodeID(), &NodeID::isBrowseLibrary);
}

bool NodeItem::isRecentsRangeNode() const
{
    // A search identity alone is not enough: the direct parent must be a recents group, so the
    // same search placed elsewhere in the tree answers false.
    const auto up = parent();
    return up && identityIs(nodeID(), &NodeID::isSearch) && up->isRecentsGroupNode();
}

bool NodeItem::isRecentsGroupNode() const
{
    return identityIs(nodeID(), &NodeID::isRecentGroup);
}

bool NodeItem::isBrowseRoot() const
{
    return identityIs(nodeID(), &NodeID::isBrowseRoot);
}

bool NodeItem::isBrowseNode() const
{
    // The root is ruled out explicitly, so isBrowseNode and isBrowseRoot are never both true for
    // one identity.
    return identityIs(nodeID(), &NodeID::isBrowseNode) && !isBrowseRoot();
}

bool NodeItem::isVisible()
{
    return true;
}

bool NodeItem::shouldShowEditButton() const
{
    return identityIs(nodeID(), &NodeID::getHasEditButton);
}

bool NodeItem::isBundle()
{
    // NotComputed is kept apart from No, so an ordinary folder or file is also examined only once.
    // After that, neither the node nor the name is read again here.
    const BundleState known = isBundleCache_.load();
    if (known != BundleState::NotComputed) {
        return known == BundleState::Yes;
    }
    const auto current = node();
    if (!current) {
        // Not kept: the node may be found later.
        return false;
    }
    // Both conditions are needed: a folder named "Tool.app" is a bundle, while a plain file of
    // that name or a folder named "Tool" is not.
    const bool bundle = current->isFolder() && namesPackage(name());
    isBundleCache_.store(bundle ? BundleState::Yes : BundleState::No);
    return bundle;
}

// Replaces whatever isBundle worked out or would work out, and holds even while the item has no
// node. isFile, isFolder, isLeafItem and supplementaryText follow the new answer at their next
// read.
void NodeItem::setIsBundle(bool value)
{
    isBundleCache_.store(value ? BundleState::Yes : BundleState::No);
}

std::string NodeItem::supplementaryTextNoSize()
{
    // The browse root shows the server's name in place of a node text, and empty text when there
    // is no server.
    if (isBrowseRoot()) {
        return serverName();
    }
    return nodeText(node(), &Node::getSupplementaryTextNoSize);
}

std::string NodeItem::supplementaryText()
{
    if (isBrowseRoot()) {
        return serverName();
    }
    // Asked after the browse root and before the core's text, which would describe the bundle as a
    // folder. supplementaryTextNoSize has no such case and gives the core's text for bundles too.
    if (isBundle()) {
        return "Bundle";
    }
    return nodeText(node(), &Node::getSupplementaryText);
}

std::string NodeItem::formattedSize()
{
    return nodeText(node(), &Node::getFormattedSize);
}

std::string NodeItem::fileType()
{
    return nodeText(node(), &Node::getTypeDescription);
}

std::string NodeItem::contentType()
{
    return nodeText(node(), &Node::getContentType);
}

bool NodeItem::nodeNeedsSync()
{
    const auto current = node();
    // An upload destination with a set core pointer is what marks the node as waiting for sync; an
    // empty wrapper does not count.
    return current && present(current->getUploadDestination());
}

bool NodeItem::equals(const std::shared_ptr<const NodeItem>& other) const
{
    if (!other) {
        return false;
    }
    const auto mine = nodeID();
    const auto theirs = other->nodeID();
    // Two different item objects are equal when their identities are. Items lacking an identity
    // equal nothing, not even themselves, so pathFromAncestor cannot stop at one.
    return present(mine) && present(theirs) && mine->equals(theirs);
}

void NodeItem::wasViewed()
{
    if (const auto id = nodeID(); present(id)) {
        id->wasViewed(NodeViewedAction::View, "");
    }
}

bool operator==(const NodeItem& left, const NodeItem& right)
{
    // shared_from_this requires the right item to be owned by a shared_ptr; otherwise it throws
    // std::bad_weak_ptr. The left item has no such need.
    return left.equals(right.shared_from_this());
}

} // namespace Pontrel
