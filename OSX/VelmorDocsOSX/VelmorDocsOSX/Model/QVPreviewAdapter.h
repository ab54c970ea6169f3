#pragma once
// QVPreviewAdapter: one node item as a preview item. Made, it holds a plain
// copy of the item's document (NodeItemCore2::temporaryFileForPreview), so
// a preview surface reads the copy, never the encrypted store; released,
// its last reference deletes the copy and its folder. Fixed once made.
// An item without a copy (no item, no data on the device) gives an empty
// path and one ERROR line on "QVPreviewAdapter"; the adapter is made in
// every case.
//
// Threads: the GUI thread (the copy is decrypted on it, synchronously).

#include "Keldar/Security/TemporaryNonsecureFile.h"

#include <memory>
#include <string>

namespace Pontrel {
class NodeItem;
}

class QVPreviewAdapter {
public:
    static std::shared_ptr<QVPreviewAdapter> initWithNodeItem(const std::shared_ptr<Pontrel::NodeItem>& item);

    // The copy's plain path (empty without a copy) and the item's display
    // name.
    const std::string& previewItemURL() const { return filePath_; }
    std::string previewItemTitle() const;
    // The item opened in another program, asking its policy again now.
    void openExternally() const;
    const std::shared_ptr<Pontrel::NodeItem>& currentItem() const { return currentItem_; }

private:
    QVPreviewAdapter() = default;

    TemporaryNonsecureFilePtr file_;
    std::string filePath_;
    std::shared_ptr<Pontrel::NodeItem> currentItem_;
};
