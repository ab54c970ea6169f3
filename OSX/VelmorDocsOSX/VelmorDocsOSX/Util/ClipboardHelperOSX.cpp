/*
 * Carries nodes and files between the core and a pasteboard, which is either the desktop clipboard
 * or the data kept for a drag. set() wraps nodes in holders and writes them as one
 * NodeItemMimeData; getNodes() and getClipboardActionStyle() decode the entries again through
 * entriesOn(), while getFiles() reads URLs only from other data. The remembered style_ fills in
 * what the entries do not tell.
 */
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/ClipboardHelperOSX.h"

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/NodeItemCore2.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/NodeItemMimeData.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/NodeItemPasteboardFormat.h"

#include "OSX/VelmorDocsOSX/PlatformOSX/Application/ApplicationOSX.h"

#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeFactory.h"

#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <boost/make_shared.hpp>

namespace {

// Gives an empty list both when the pasteboard holds nothing and when it lacks the program's own
// type, so callers need no null check.
std::vector<NodeItemPasteboardFormat::Entry> entriesOn(const Pasteboard& pasteboard)
{
    const QMimeData* data = pasteboard.mimeData();
    const QString type = QString::fromLatin1(NodeItemPasteboardFormat::kMimeType);
    if (!data || !data->hasFormat(type)) {
        return {};
    }
    return NodeItemPasteboardFormat::decode(data->data(type).toStdString());
}

} // namespace

void installClipboardLogoutCleanup(std::shared_ptr<DragPasteboard> lastDrag)
{
    // The hook holds a share of lastDrag, keeping that pasteboard alive until the hook itself
    // goes. ClipboardPasteboard has no state, so a new one reaches the same clipboard.
    ApplicationOSX::setLogoutHook([lastDrag = std::move(lastDrag)] {
        ClipboardPasteboard clipboard;
        if (qobject_cast<const NodeItemMimeData*>(clipboard.mimeData())) {
            clipboard.setMimeData(nullptr);
        }
        if (lastDrag) {
            lastDrag->setMimeData(nullptr);
        }
    });
}

const QMimeData* ClipboardPasteboard::mimeData() const
{
    return QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
}

void ClipboardPasteboard::setMimeData(QMimeData* data)
{
    if (data) {
        QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    } else {
        QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
    }
}

// Defined here because the header only forward-declares QMimeData, and deleting it through
// unique_ptr needs the complete type.
DragPasteboard::DragPasteboard() = default;
DragPasteboard::~DragPasteboard() = default;

const QMimeData* DragPasteboard::mimeData() const
{
    return data_.get();
}

void DragPasteboard::setMimeData(QMimeData* data)
{
    // Deletes the previous data, so a pointer got earlier from mimeData() is no longer valid.
    data_.reset(data);
}

QMimeData* DragPasteboard::dataForDrag() const
{
    // The cast gives null for an empty pasteboard as well as for data of another type.
    if (const auto* nodes = qobject_cast<const NodeItemMimeData*>(data_.get())) {
        return nodes->sharedCopy();
    }
    return nullptr;
}

ClipboardHelperOSX::ClipboardHelperOSX(std::shared_ptr<Pasteboard> pasteboard) : pasteboard_(std::move(pasteboard)) {}

void ClipboardHelperOSX::set(std::deque<boost::shared_ptr<Node>> nodes, bool, bool, ClipboardActionStyle style)
{
    // Stored before the check, so a style that writes nothing is still what
    // getClipboardActionStyle() reports afterwards.
    style_ = style;
    if (style != ClipboardActionStyle::Cut && style != ClipboardActionStyle::Copy
        && style != ClipboardActionStyle::Drag) {
        pasteboard_->setMimeData(nullptr);
        return;
    }
    NodeItemMimeData::Holders holders;
    for (const NodePtr& node : nodes) {
        // Null nodes and nodes without an item are skipped: three nodes with one null give at most
        // two holders.
        if (const auto item = node ? NodeItemCore2::createWithPtr(node->getIDPtr()) : nullptr) {
            holders.push_back(boost::make_shared<NodeItemPasteboardHolder>(item, style == ClipboardActionStyle::Cut,
                                                                           style == ClipboardActionStyle::Drag));
        }
    }
    // Emptied rather than left alone, or a paste would bring back the contents of an earlier copy.
    if (holders.empty()) {
        pasteboard_->setMimeData(nullptr);
        return;
    }
    pasteboard_->setMimeData(new NodeItemMimeData(std::move(holders)));
}

std::deque<boost::shared_ptr<Node>> ClipboardHelperOSX::getNodes() const
{
    std::deque<NodePtr> nodes;
    const NodeFactoryPtr factory = NodeFactory::sharedPtr();
    if (!factory) {
        return nodes;
    }
    for (const NodeItemPasteboardFormat::Entry& entry : entriesOn(*pasteboard_)) {
        if (const NodePtr node = factory->getNode(entry.id)) {
            nodes.push_back(node);
        }
    }
    return nodes;
}

std::vector<boost::filesystem::path> ClipboardHelperOSX::getFiles() const
{
    std::vector<boost::filesystem::path> files;
    const QMimeData* data = pasteboard_->mimeData();
    // This run's node items are nodes, never files: their URLs are plain
    // copies made for other programs, and taking them here would paste a
    // decrypted copy of a document whose policy may forbid copying it.
    if (!data || qobject_cast<const NodeItemMimeData*>(data) || !data->hasUrls()) {
        return files;
    }
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) {
            files.emplace_back(url.toLocalFile().toStdString());
        }
    }
    return files;
}

ClipboardActionStyle ClipboardHelperOSX::getClipboardActionStyle() const
{
    const std::vector<NodeItemPasteboardFormat::Entry> entries = entriesOn(*pasteboard_);
    if (entries.empty()) {
        return style_;
    }
    // The first entry speaks for all, as set() gives every holder the same cut flag.
    if (entries.front().cut) {
        return ClipboardActionStyle::Cut;
    }
    // What was written wins over a later style: after set() with Copy,
    // setClipboardActionStyle(Cut) still yields Copy here. Only Drag is taken from style_.
    return style_ == ClipboardActionStyle::Drag ? ClipboardActionStyle::Drag : ClipboardActionStyle::Copy;
}

void ClipboardHelperOSX::setClipboardActionStyle(ClipboardActionStyle style)
{
    style_ = style;
}
