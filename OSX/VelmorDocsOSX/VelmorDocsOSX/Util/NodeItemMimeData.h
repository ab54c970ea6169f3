#pragma once
// NodeItemMimeData: node items on a pasteboard as Qt's data: one holder per
// node, in written order. Its formats are decided once, when it is made,
// from each holder's policy: the program's own type when any holder may be
// copied or moved, then "text/uri-list" when any may be opened elsewhere.
// The own type carries only the holders that allow it; the URL list only
// those that allow open-in, each URL a plain copy that the holder makes on
// the first request and keeps (no file promises on Linux: a drag offers
// the same lazy URLs).
//
// Threads: the GUI thread (Qt asks for the data there).

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/NodeItemPasteboardHolder.h"

#include <QtCore/QMimeData>

#include <vector>

class NodeItemMimeData : public QMimeData {
    Q_OBJECT

public:
    using Holders = std::vector<boost::shared_ptr<NodeItemPasteboardHolder>>;

    explicit NodeItemMimeData(Holders holders);
    ~NodeItemMimeData() override;

    const Holders& holders() const { return holders_; }
    // Another object over the same holders and formats, for a QDrag, which
    // deletes its data: the holders (and their copies) live on in this one.
    NodeItemMimeData* sharedCopy() const;

    QStringList formats() const override;
    bool hasFormat(const QString& mimeType) const override;

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    NodeItemMimeData(const NodeItemMimeData& other);

    Holders holders_;
    Holders internal_;
    Holders external_;
};
