#pragma once
// ClipboardHelperOSX: the core's clipboard over a pasteboard: the desktop's
// clipboard for cut, copy and paste, or a drag's data for a drop. Nodes go
// as NodeItemMimeData, one holder per node, offering what each node's
// policy allows: the program's own type (NodeItemPasteboardFormat), read
// back only from what this run wrote, and plain copies as file URLs for
// other programs. Files come in as file URLs ("text/uri-list"). Linux has
// no file reference URLs: a URL is a path.
//
// Threads: the GUI thread only (Qt's clipboard).

#include "Keldar/Util/ClipboardHelper.h"

#include <memory>

class QClipboard;
class QMimeData;

// Where the data is: one of the two forms below.
class Pasteboard {
public:
    virtual ~Pasteboard() = default;
    // The data, owned by the pasteboard; null when it holds none.
    virtual const QMimeData* mimeData() const = 0;
    // Takes the data; null empties the pasteboard.
    virtual void setMimeData(QMimeData* data) = 0;
};

// The desktop's clipboard (QClipboard::Clipboard).
class ClipboardPasteboard : public Pasteboard {
public:
    const QMimeData* mimeData() const override;
    void setMimeData(QMimeData* data) override;
};

// A drag's data, kept by this object until the next drag is written: a
// file manager may read the URLs after QDrag::exec has returned.
class DragPasteboard : public Pasteboard {
public:
    DragPasteboard();
    ~DragPasteboard() override;
    const QMimeData* mimeData() const override;
    void setMimeData(QMimeData* data) override;
    // The data to hand to QDrag (which deletes it), sharing the kept node
    // items and their copies; null unless node items were written.
    QMimeData* dataForDrag() const;

private:
    std::unique_ptr<QMimeData> data_;
};

// Installs the logout step of the desktop interface: the clipboard is
// cleared only when it holds this run's nodes (on X11 a clear also wipes
// what another program put there), and the last drag's data is dropped,
// releasing the copies either held.
void installClipboardLogoutCleanup(std::shared_ptr<DragPasteboard> lastDrag);

class ClipboardHelperOSX : public ClipboardHelper {
public:
    explicit ClipboardHelperOSX(std::shared_ptr<Pasteboard> pasteboard);

    void set(std::deque<boost::shared_ptr<Node>> nodes, bool serverMoveCopyViable, bool externalDestinationAllowed,
             ClipboardActionStyle style) override;
    // The nodes of this run's data still known to the core, in written order.
    std::deque<boost::shared_ptr<Node>> getNodes() const override;
    // Local files from another program's URLs; none from this run's own
    // node items.
    std::vector<boost::filesystem::path> getFiles() const override;
    // Cut when this run's nodes were written as cut, copy when as copied;
    // otherwise the style last set.
    ClipboardActionStyle getClipboardActionStyle() const override;
    void setClipboardActionStyle(ClipboardActionStyle style) override;

private:
    const std::shared_ptr<Pasteboard> pasteboard_;
    ClipboardActionStyle style_ = ClipboardActionStyle::Copy;
};
