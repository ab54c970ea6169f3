#pragma once
// PreviewViewController: the inline preview pane of one item, shown in the
// main window's preview side. The preview holder tells it to lay itself out
// again whenever the side's size changes.
//
// Threads: the GUI thread only.

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/ReloadOnResizeView.h"

#include <QtCore/QObject>
#include <QtCore/QSize>

#include <memory>

class QWidget;

namespace Pontrel {
class NodeItem;
}

class PreviewViewController : public QObject, public ReloadOnResizeViewDelegate {
public:
    explicit PreviewViewController(std::shared_ptr<Pontrel::NodeItem> item);
    ~PreviewViewController() override;

    QWidget* view() const;
    const std::shared_ptr<Pontrel::NodeItem>& item() const { return item_; }

    void setParentFrameSize(QSize size) { parentFrameSize_ = size; }
    QSize parentFrameSize() const { return parentFrameSize_; }
    // Lays the pane out for parentFrameSize.
    void reload();
    // From the preview holder: the pane's scroll view changed its size.
    void resize() override;
    // Ends the pane's loading and subscriptions before it is let go.
    void cleanup();

private:
    std::unique_ptr<QWidget> view_;
    std::shared_ptr<Pontrel::NodeItem> item_;
    QSize parentFrameSize_;
};
