#pragma once
// PreviewViewController: the inline preview pane of one item, shown in the
// main window's preview side: a thumbnail (the item's icon until made), the
// item's preview button and a table of its properties. The preview holder
// tells it to lay itself out again whenever the side's size changes.
//
// Until the item is ready (a server folder browsed, a document's data on
// the device) the pane shows a spinner and, after a second, the item's
// download status; then the thumbnail is made on the Background queue and
// shown. While the main window controls the preview window the pane is its
// data source and delegate: one item, the pane's current one.
//
// Threads: the GUI thread only, but for the thumbnail's making. A pane is
// ended with cleanup before it is let go: its timers and subscriptions end
// there.

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/ClickableImage.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/PreviewWindow.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/ReloadOnResizeView.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSize>

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class NodeActionWrapperOSX;
class NodeDataHandle;
class NodeID;
class PreviewPanelManager;
class PropertyWrapper;
class QLabel;
class QPushButton;
class QTimer;
class QVForwardingScrollView;
class QWidget;
class SpinnerView;

namespace Pontrel {
class NodeItem;
}

class PreviewViewController : public QObject,
                              public ReloadOnResizeViewDelegate,
                              public QVClickableImageDelegate,
                              public PreviewWindowDataSource,
                              public PreviewWindowDelegate,
                              public std::enable_shared_from_this<PreviewViewController> {
public:
    static constexpr int kTickMs = 100;
    static constexpr int kSpinnerDelayMs = 1000;
    static constexpr int kSideMargin = 20;
    static constexpr int kTitleColumnWidth = 70;
    static constexpr int kThumbnailAreaHeight = 200;
    static constexpr int kActionButtonHeight = 32;
    static constexpr int kRowHeight = 17;
    static constexpr QSize kIntercellSpacing{3, 2};

    // The manager's window, when it has one, is asked again who controls
    // it. The manager is not owned.
    explicit PreviewViewController(std::shared_ptr<Pontrel::NodeItem> item, PreviewPanelManager* manager = nullptr);
    ~PreviewViewController() override;

    // The pane's view, filled and loading from its first call on (the pane
    // must be held by a shared pointer then).
    QWidget* view();
    const std::shared_ptr<Pontrel::NodeItem>& item() const { return item_; }

    void setParentFrameSize(QSize size) { parentFrameSize_ = size; }
    QSize parentFrameSize() const { return parentFrameSize_; }
    // Lays the pane out for parentFrameSize.
    void reload();
    // From the preview holder: the pane's scroll view changed its size.
    void resize() override;
    // Ends the pane's loading and subscriptions before it is let go.
    void cleanup();

    // The value's height at the value column's width; a negative row: the
    // table's row height.
    int heightOfRow(std::int64_t row) const;
    int tableHeight() const;
    bool browsing() const;

    // The thumbnail's clicks.
    void openAction(ClickableImage* sender) override;
    void showQuickLookAction(QTimer* sender) override;

    // Loading.
    void spinnerHideOK();
    void downloadProgressTicked();
    void previewAsync();
    void hideSpinner();
    void showBrowseError(const QString& text);

    // The preview window's data source and delegate.
    std::int64_t numberOfPreviewItems(PreviewWindow& window) override;
    std::shared_ptr<QVPreviewAdapter> previewItemAtIndex(PreviewWindow& window, std::int64_t index) override;
    QRect sourceFrameOnScreenForPreviewItem(PreviewWindow& window,
                                            const std::shared_ptr<QVPreviewAdapter>& item) override;

    // What the pane shows, for its owner and tests.
    const std::vector<std::shared_ptr<PropertyWrapper>>& properties() const { return properties_; }
    const std::vector<QPushButton*>& actionButtons() const { return actionButtons_; }
    QWidget* actionsView() const { return actionsView_; }
    QWidget* tableHolder() const { return tableHolder_; }
    QWidget* propertiesTable() const { return propertiesTable_; }
    int valueColumnWidth() const { return valueColumnWidth_; }
    int titleColumnWidth() const { return titleColumnWidth_; }
    const std::vector<QLabel*>& titleCells() const { return titleCells_; }
    const std::vector<QWidget*>& valueCells() const { return valueCells_; }
    ClickableImage* imageView() const { return imageView_; }
    QWidget* spinnerContainer() const { return spinnerContainer_; }
    SpinnerView* spinner() const { return spinner_; }
    QLabel* loadingPercent() const { return loadingPercent_; }
    QLabel* browseErrorText() const { return browseErrorText_; }
    QTimer* downloadProgressTimer() const { return downloadProgressTimer_; }
    QTimer* spinnerHideTimer() const { return spinnerHideTimer_; }
    bool hideSpinnerIsOK() const { return hideSpinnerOK_; }
    bool thumbnailShown() const { return thumbnailShown_; }
    // The name of the thread the shown thumbnail was made on.
    const std::string& thumbnailThread() const { return thumbnailThread_; }
    // Ticks and node events that reached the pane's handlers.
    int handledTicks() const { return handledTicks_; }
    int handledNodeEvents() const { return handledNodeEvents_; }

private:
    class Target;
    friend class Target;

    void buildView();
    // The pane's frames for a side of that size.
    void layOut(int W, int H);
    void awakeFromNib();
    void fillProperties();
    void fillActions();
    void startLoading();
    void subscribe();
    bool readyAtStart();
    bool waitsForBrowse();
    bool aboutItem(const boost::shared_ptr<const NodeID>& id) const;

    void browseSucceeded(const boost::shared_ptr<const NodeID>& id);
    void browseFailed(const boost::shared_ptr<const NodeID>& id);
    void nodeDataProcessed(const boost::shared_ptr<const NodeID>& id);
    void nodeDeleted(const boost::shared_ptr<const NodeID>& id);
    void showQuickLook(const boost::shared_ptr<const NodeID>& id);

    std::unique_ptr<QWidget> view_;
    std::shared_ptr<Pontrel::NodeItem> item_;
    QPointer<PreviewPanelManager> manager_;
    QSize parentFrameSize_;
    bool awakened_ = false;
    bool hideSpinnerOK_ = false;
    bool browseComplete_ = false;
    bool nodeDataProcessed_ = false;
    bool thumbnailShown_ = false;
    bool cleanedUp_ = false;
    std::int64_t propertiesCount_ = 0;
    std::vector<std::shared_ptr<PropertyWrapper>> properties_;
    std::map<std::string, std::shared_ptr<NodeActionWrapperOSX>> allowedActions_;
    std::vector<std::shared_ptr<NodeActionWrapperOSX>> arrangedActions_;

    // Views, owned by view_.
    QWidget* previewPanel_ = nullptr;
    ClickableImage* imageView_ = nullptr;
    QWidget* spinnerContainer_ = nullptr;
    SpinnerView* spinner_ = nullptr;
    QLabel* loadingPercent_ = nullptr;
    QLabel* browseErrorText_ = nullptr;
    QWidget* panelView_ = nullptr;
    QWidget* actionsView_ = nullptr;
    std::vector<QPushButton*> actionButtons_;
    QWidget* tableHolder_ = nullptr;
    QVForwardingScrollView* unusedScrollView_ = nullptr;
    QWidget* propertiesTable_ = nullptr;
    std::vector<QLabel*> titleCells_;
    std::vector<QWidget*> valueCells_;
    int valueColumnWidth_ = 0;
    // At least the layout's title column, wider when a title needs it.
    int titleColumnWidth_ = kTitleColumnWidth;

    QTimer* downloadProgressTimer_ = nullptr;
    QTimer* spinnerHideTimer_ = nullptr;
    boost::shared_ptr<Target> target_;
    // A server document's data is kept on the device only while someone
    // holds it: the pane does, from its opening to its cleanup.
    boost::shared_ptr<NodeDataHandle> heldData_;
    std::string thumbnailThread_;
    int handledTicks_ = 0;
    int handledNodeEvents_ = 0;
};
