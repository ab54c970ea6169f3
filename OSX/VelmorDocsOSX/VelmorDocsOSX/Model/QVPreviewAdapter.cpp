/*
 * Prepares a node item for preview by obtaining a temporary file and keeping its path, then serves
 * the title and external opening from the item itself.
 */
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/QVPreviewAdapter.h"

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/NodeItemCore2.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/NodeItemOSX.h"

#include "Ostrum/Debug/Channel.h"
#include "Pontrel/ModelExtensions/NodeItem.h"

std::shared_ptr<QVPreviewAdapter> QVPreviewAdapter::initWithNodeItem(const std::shared_ptr<Pontrel::NodeItem>& item)
{
    std::shared_ptr<QVPreviewAdapter> adapter(new QVPreviewAdapter);
    if (!item) {
        ZYR_ERROR("QVPreviewAdapter", "Cannot preview a null NodeItem");
        // The caller gets an empty adapter, not a null pointer: its title is empty and
        // openExternally does nothing.
        return adapter;
    }
    adapter->currentItem_ = item;
    adapter->file_ = NodeItemCore2::temporaryFileForPreview(*item);
    if (adapter->file_) {
        adapter->filePath_ = adapter->file_->getNonsecureFilePath().string();
    } else {
        // The item stays set and only the path is left unfilled, so title and external opening
        // still work.
        ZYR_ERROR("QVPreviewAdapter", "Temporary file for preview returned null node: {0}", item->description());
    }
    return adapter;
}

std::string QVPreviewAdapter::previewItemTitle() const
{
    return currentItem_ ? currentItem_->displayName() : std::string();
}

void QVPreviewAdapter::openExternally() const
{
    if (currentItem_ && currentItem_->canOpenIn()) {
        NodeItemOSX::openExternally(*currentItem_);
    }
}
