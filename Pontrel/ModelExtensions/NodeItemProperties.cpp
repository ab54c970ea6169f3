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
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        return {};
    }
    std::string extension = name.substr(dot + 1);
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

bool present(const std::shared_ptr<NodeID>& id)
{
    return id && id->ptr != NULLPTR;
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
    const std::shared_ptr<NodeItem> up = parent();
    return up ? appendingPathComponent(up->fullPath(), relativePath()) : relativePath();
}

std::string NodeItem::pathToLocation()
{
    const std::shared_ptr<NodeItem> up = parent();
    return up ? up->fullPath() : "/";
}

std::shared_ptr<NodeItemPath> NodeItem::pathFromAncestor(const std::shared_ptr<NodeItem>& ancestor)
{
    std::shared_ptr<NodeItem> self = shared_from_this();
    if (ancestor && ancestor->equals(self)) {
        return NodeItemPath::allocWithNodeItem(std::move(self));
    }
    List chain{self};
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
    const auto current = node();
    return current ? current->getChannelPath() : std::string();
}

std::string NodeItem::lastModifiedDate()
{
    const auto current = node();
    return current ? current->getBinaryLastModifiedTimeAsString() : std::string();
}

std::string NodeItem::downloadedDate()
{
    const auto current = node();
    return current ? current->getBinaryDownloadedTimeAsString() : std::string();
}

bool NodeItem::showsChildrenInMenu() const
{
    const auto id = nodeID();
    return present(id) && id->getShowsChildrenInMainMenu();
}

std::int32_t NodeItem::unicodeIcon()
{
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
    const auto id = nodeID();
    return node() && present(id) && id->isContentNode();
}

bool NodeItem::isFolder()
{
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
    const auto id = nodeID();
    return present(id) && id->isFormSubmenu();
}

bool NodeItem::isFormLibrary() const
{
    const auto id = nodeID();
    return present(id) && id->isFormLibrary();
}

bool NodeItem::isLibrary() const
{
    const auto id = nodeID();
    return present(id) && id->isLibrary();
}

bool NodeItem::isLibraryRoot() const
{
    const auto id = nodeID();
    return present(id) && id->isLibraryRoot();
}

bool NodeItem::isLeafItem()
{
    return (isFile() || isBundle()) && numberOfChildren() == 0;
}

bool NodeItem::isBrowseLibrary() const
{
    const auto id = nodeID();
    return present(id) && id->isBrowseLibrary();
}

bool NodeItem::isRecentsRangeNode() const
{
    const auto id = nodeID();
    const auto up = parent();
    return up && present(id) && id->isSearch() && up->isRecentsGroupNode();
}

bool NodeItem::isRecentsGroupNode() const
{
    const auto id = nodeID();
    return present(id) && id->isRecentGroup();
}

bool NodeItem::isBrowseRoot() const
{
    const auto id = nodeID();
    return present(id) && id->isBrowseRoot();
}

bool NodeItem::isBrowseNode() const
{
    const auto id = nodeID();
    return present(id) && id->isBrowseNode() && !isBrowseRoot();
}

bool NodeItem::isVisible()
{
    return true;
}

bool NodeItem::shouldShowEditButton() const
{
    const auto id = nodeID();
    return present(id) && id->getHasEditButton();
}

bool NodeItem::isBundle()
{
    const BundleState known = isBundleCache_.load();
    if (known != BundleState::NotComputed) {
        return known == BundleState::Yes;
    }
    const auto current = node();
    if (!current) {
        // Not kept: the node may be found later.
        return false;
    }
    const bool bundle = current->isFolder() && namesPackage(name());
    isBundleCache_.store(bundle ? BundleState::Yes : BundleState::No);
    return bundle;
}

void NodeItem::setIsBundle(bool value)
{
    isBundleCache_.store(value ? BundleState::Yes : BundleState::No);
}

std::string NodeItem::supplementaryTextNoSize()
{
    if (isBrowseRoot()) {
        return serverName();
    }
    const auto current = node();
    return current ? current->getSupplementaryTextNoSize() : std::string();
}

std::string NodeItem::supplementaryText()
{
    if (isBrowseRoot()) {
        return serverName();
    }
    if (isBundle()) {
        return "Bundle";
    }
    const auto current = node();
    return current ? current->getSupplementaryText() : std::string();
}

std::string NodeItem::formattedSize()
{
    const auto current = node();
    return current ? current->getFormattedSize() : std::string();
}

std::string NodeItem::fileType()
{
    const auto current = node();
    return current ? current->getTypeDescription() : std::string();
}

std::string NodeItem::contentType()
{
    const auto current = node();
    return current ? current->getContentType() : std::string();
}

bool NodeItem::nodeNeedsSync()
{
    const auto current = node();
    return current && present(current->getUploadDestination());
}

bool NodeItem::equals(const std::shared_ptr<const NodeItem>& other) const
{
    if (!other) {
        return false;
    }
    const auto mine = nodeID();
    const auto theirs = other->nodeID();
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
    return left.equals(right.shared_from_this());
}

} // namespace Pontrel
