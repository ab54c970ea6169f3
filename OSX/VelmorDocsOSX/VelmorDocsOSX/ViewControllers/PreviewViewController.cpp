/*
 * Shows one item as a thumbnail, an action button and a property table, and feeds the preview
 * window that same item. The first call of view() builds the widgets, fills them, starts two
 * timers and subscribes to node events. The event handlers mostly just set flags; the repeating
 * timer reads these, asks the item for its state and, once nothing is awaited, has the thumbnail
 * made on a background queue and handed back to the main thread. Frames are set apart from
 * loading, by reload() and resize(). cleanup() ends the timers, the subscriptions and the hold on
 * the data.
 */
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/PreviewViewController.h"

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/NodeItemCore2.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/NodeItemOSX.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/QVPreviewAdapter.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/LocalizationUtil.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/NodeActionWrapperOSX.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/PreviewPanelManager.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/AlignTopCellView.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/HelperViews.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/PropertyWrapper.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/SpinnerView.h"

#include "Pontrel/ModelExtensions/NodeItem.h"

#include "Halvik/Async/WorkQueues.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeData/NodeDataHandle.h"
#include "Keldar/Data/NodeID.h"
#include "Keldar/Workflow/NodeEvents.h"
#include "Keldar/Workflow/ViewEvents.h"
#include "Ostrum/Debug/Debug.h"
#include "Ostrum/iOSImpl/EventBusIOS.h"

#include <boost/make_shared.hpp>

#include <QtCore/QTimer>
#include <QtGui/QFontMetrics>
#include <QtGui/QPixmap>
#include <QtGui/QTextLayout>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>

#include <pthread.h>

#include <cmath>
#include <limits>

namespace {

const char* const kPreviewChannel = "PreviewViewController";

// The height of the text laid out with the style within the width.
int previewValueHeight(const QString& text, const AlignTopCellView::TextStyle& style, int width)
{
    QTextLayout layout(text, style.font);
    layout.setTextOption(style.paragraph);
    layout.beginLayout();
    // Lines are stacked by hand: each is placed at the height summed so far, until createLine
    // gives an invalid line because the text is used up.
    qreal height = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // A side narrower than the title column makes the width zero or negative; it is raised to
        // 1 so that the layout still gets a usable width.
        line.setLineWidth(std::max(width, 1));
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    // Rounded up, since a fraction cut off would clip the last line: 33.2 becomes 34.
    return int(std::ceil(height));
}

std::string previewThreadName()
{
    // Zeroed first, so the result is a terminated string, at worst an empty one, even when the
    // call writes nothing.
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

} // namespace

// The bus's target: holds the pane weakly, so a delivery after the pane
// went does nothing.
class PreviewViewController::Target {
public:
    explicit Target(std::weak_ptr<PreviewViewController> pane) : pane_(std::move(pane)) {}

    void browseSucceeded(const boost::shared_ptr<NodeEvents::NodeBrowseRequestSucceeded>& event)
    {
        call(&PreviewViewController::browseSucceeded, event->getID());
    }
    void browseFailed(const boost::shared_ptr<NodeEvents::NodeBrowseRequestFailed>& event)
    {
        call(&PreviewViewController::browseFailed, event->getID());
    }
    // Neither the start nor the end of a browse changes the pane's state, so these two do not even
    // lock it, and they are not counted in handledNodeEvents_.
    void browseFinished(const boost::shared_ptr<NodeEvents::NodeBrowseRequestFinished>&) {}
    void browseStarted(const boost::shared_ptr<NodeEvents::NodeBrowseRequestStarting>&) {}
    void showQuickLook(const boost::shared_ptr<ViewEvents::ShowQuickLookWindow>& event)
    {
        // Called on the pane directly and not through call(), so this event is not counted in
        // handledNodeEvents_.
        if (const auto pane = pane_.lock()) {
            pane->showQuickLook(event->getID());
        }
    }
    void nodeDataProcessed(const boost::shared_ptr<NodeEvents::NodeDataProcessed>& event)
    {
        call(&PreviewViewController::nodeDataProcessed, event->getID());
    }
    void nodeDeleted(const boost::shared_ptr<NodeEvents::NodeDeleted>& event)
    {
        call(&PreviewViewController::nodeDeleted, event->getID());
    }

private:
    // The common way in for events that carry a node's ID. The locked pointer lives until the
    // handler returns, so the pane cannot be destroyed in the middle of it even if its owner lets
    // go meanwhile.
    void call(void (PreviewViewController::*handler)(const NodeIDPtr&), const NodeIDPtr& id)
    {
        if (const auto pane = pane_.lock()) {
            ++pane->handledNodeEvents_;
            (pane.get()->*handler)(id);
        }
    }
    std::weak_ptr<PreviewViewController> pane_;
};

PreviewViewController::PreviewViewController(std::shared_ptr<Pontrel::NodeItem> item, PreviewPanelManager* manager)
    : item_(std::move(item)), manager_(manager)
{
    // manager_ is a QPointer and turns null when the manager is destroyed, so it is tested before
    // each use here and later. Nothing is subscribed or loaded yet: weak_from_this() is still
    // empty inside a constructor, so that work waits for view().
    if (manager_) {
        if (PreviewWindow* window = manager_->previewPanel()) {
            window->updateController();
        }
    }
}

PreviewViewController::~PreviewViewController()
{
    // Does nothing more when the owner has already called cleanup(): each step there tests its
    // pointer and clears it afterwards.
    cleanup();
}

QWidget* PreviewViewController::view()
{
    // Built on demand, and in this order, because awakeFromNib() uses the widgets that buildView()
    // makes. Later calls return the same widget, which the pane goes on owning.
    if (!view_) {
        buildView();
        awakeFromNib();
    }
    return view_.get();
}

// Creates the widgets without giving them their places; layOut() does that once the side's size is
// known. Apart from the root, held by view_, each widget belongs to a Qt parent and goes with it.
void PreviewViewController::buildView()
{
    view_ = std::make_unique<QWidget>();
    view_->setObjectName(QStringLiteral("PreviewView"));

    previewPanel_ = new QWidget(view_.get());
    previewPanel_->setObjectName(QStringLiteral("PreviewThumbnailArea"));
    imageView_ = new ClickableImage(previewPanel_);
    imageView_->setObjectName(QStringLiteral("PreviewImage"));
    imageView_->setAlignment(Qt::AlignCenter);
    imageView_->setFrameShape(QFrame::NoFrame);

    // The spinner sits in a dark rounded box so that its white shows on the
    // light side.
    spinnerContainer_ = new QWidget(previewPanel_);
    spinnerContainer_->setObjectName(QStringLiteral("SpinnerContainer"));
    spinnerContainer_->setAttribute(Qt::WA_StyledBackground);
    spinnerContainer_->setStyleSheet(
        QStringLiteral("#SpinnerContainer { background: rgba(0, 0, 0, 150); border-radius: 8px; }"));
    spinnerContainer_->hide();
    spinner_ = new SpinnerView(spinnerContainer_);

    loadingPercent_ = new QLabel(previewPanel_);
    loadingPercent_->setObjectName(QStringLiteral("LoadingPercent"));
    loadingPercent_->setTextFormat(Qt::PlainText);
    loadingPercent_->setAlignment(Qt::AlignCenter);
    loadingPercent_->hide();
    browseErrorText_ = new QLabel(previewPanel_);
    browseErrorText_->setObjectName(QStringLiteral("BrowseErrorText"));
    browseErrorText_->setTextFormat(Qt::PlainText);
    browseErrorText_->setAlignment(Qt::AlignCenter);
    browseErrorText_->setWordWrap(true);
    browseErrorText_->hide();

    panelView_ = new QWidget(view_.get());
    panelView_->setObjectName(QStringLiteral("PreviewPanelView"));
    actionsView_ = new QWidget(panelView_);
    actionsView_->setObjectName(QStringLiteral("PreviewActions"));
    tableHolder_ = new QWidget(panelView_);
    tableHolder_->setObjectName(QStringLiteral("PropertiesTableHolder"));
    unusedScrollView_ = new QVForwardingScrollView(tableHolder_);
    unusedScrollView_->setFrameShape(QFrame::NoFrame);
    unusedScrollView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    unusedScrollView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    unusedScrollView_->setWidgetResizable(false);
    // Made without a parent because setWidget() below takes ownership of it.
    propertiesTable_ = new QWidget;
    propertiesTable_->setObjectName(QStringLiteral("PropertiesTable"));
    unusedScrollView_->setWidget(propertiesTable_);
}

void PreviewViewController::awakeFromNib()
{
    if (awakened_) {
        return;
    }
    awakened_ = true;
    // Runs before the rows and buttons exist, so only the texts set in buildView() pass through
    // it.
    LocalizationUtil::localizeView(view_.get());
    // A weak reference: the pane owns the image through view_, and a strong one back would keep
    // both alive for good.
    imageView_->setDelegate(weak_from_this());
    fillProperties();
    fillActions();
    startLoading();
}

// Makes the rows once, in the order they are shown. properties_, titleCells_ and valueCells_ grow
// together and share one index, which heightOfRow() and layOut() rely on; a row added to one must
// be added to all three. A folder has two or three rows, a file four to six.
void PreviewViewController::fillProperties()
{
    Pontrel::NodeItem& item = *item_;
    const bool file = item.isFile();
    properties_.push_back(PropertyWrapper::wrapperWithTitle("Name", item.name()));
    properties_.push_back(PropertyWrapper::wrapperWithTitle("Type", file ? item.fileType() : "Folder"));
    if (const std::string location = item.location(); !location.empty()) {
        properties_.push_back(PropertyWrapper::wrapperWithWordBreakingTitle("Location", location));
    }
    if (file) {
        properties_.push_back(PropertyWrapper::wrapperWithTitle("Size", item.formattedSize()));
        properties_.push_back(PropertyWrapper::wrapperWithTitle("Modified", item.lastModifiedDate()));
        if (const std::string downloaded = item.downloadedDate(); !downloaded.empty()) {
            properties_.push_back(PropertyWrapper::wrapperWithTitle("Download", downloaded));
        }
    }
    propertiesCount_ = std::int64_t(properties_.size());
    for (const auto& row : properties_) {
        auto* title = new QLabel(QString::fromStdString(row->propertyTitle()), propertiesTable_);
        title->setTextFormat(Qt::PlainText);
        title->setAlignment(Qt::AlignRight | Qt::AlignTop);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        // The column starts at 70 and only grows. A bold title 80 wide makes it 83, and layOut()
        // takes the spacing of 3 off again, which leaves the label exactly its 80.
        titleCells_.push_back(title);
        // A title never cut: the column is as wide as the widest needs.
        titleColumnWidth_ = std::max(titleColumnWidth_, QFontMetrics(bold).horizontalAdvance(title->text())
                                                            + kIntercellSpacing.width());
        auto* value = new AlignTopCellView(propertiesTable_);
        value->setObjectValue(row);
        valueCells_.push_back(value);
    }
}

void PreviewViewController::fillActions()
{
    allowedActions_ = NodeActionWrapperOSX::getAllowedActionsForNodeItem(item_);
    // Only the "Preview" entry gets a button. It is looked up with find() because operator[] would
    // add a null action to the map when there is none.
    if (const auto found = allowedActions_.find("Preview"); found != allowedActions_.end() && found->second) {
        arrangedActions_.push_back(found->second);
    }
    for (const auto& action : arrangedActions_) {
        auto* button = new QPushButton(QString::fromStdString(action->getDialogTitle()), actionsView_);
        button->setObjectName(QStringLiteral("PreviewActionButton"));
        // The lambda holds its own shared pointer to the action, so the action outlives any change
        // to the lists.
        connect(button, &QPushButton::clicked, this, [action] { action->execute(); });
        actionButtons_.push_back(button);
    }
    // The buttons hang from the top of the panel, the area as high as they
    // are.
    const int total = int(arrangedActions_.size()) * kActionButtonHeight;
    actionsView_->setGeometry(0, 0, panelView_->width(), total);
    for (std::size_t i = 0; i < actionButtons_.size(); ++i) {
        // Each button is 24 high in a slot of 32, with 4 free above and below: the first starts at
        // 4, a second would start at 36. layOut() repeats this sum whenever the width changes, so
        // the two must stay alike.
        actionButtons_[i]->setGeometry(kSideMargin, int(i) * kActionButtonHeight + 4,
                                       std::max(0, actionsView_->width() - 2 * kSideMargin),
                                       kActionButtonHeight - 8);
    }
}

void PreviewViewController::startLoading()
{
    spinner_->startAnimation();
    browseErrorText_->hide();
    // A folder keeps the spinner's box hidden, though the animation inside it has been started.
    if (item_->isFile()) {
        spinnerContainer_->show();
        if (browsing() && !item_->isBundle()) {
            // Asked for and held here: nothing else fetches a server
            // document, and an unheld one is not kept.
            if (const NodePtr node = NodeItemCore2::nodePtr(*item_)) {
                heldData_ = node->getNodeDataHandle();
            }
        }
    }
    downloadProgressTimer_ = new QTimer(this);
    downloadProgressTimer_->setInterval(kTickMs);
    connect(downloadProgressTimer_, &QTimer::timeout, this, [this] { downloadProgressTicked(); });
    downloadProgressTimer_->start();
    spinnerHideTimer_ = new QTimer(this);
    spinnerHideTimer_->setSingleShot(true);
    // A coarse timer may end the delay up to a twentieth early.
    spinnerHideTimer_->setTimerType(Qt::PreciseTimer);
    spinnerHideTimer_->setInterval(kSpinnerDelayMs);
    connect(spinnerHideTimer_, &QTimer::timeout, this, [this] { spinnerHideOK(); });
    spinnerHideTimer_->start();
    // For a ready item the second's delay is dropped, and the first tick, about 100 ms on, starts
    // the thumbnail. It is not started here, because view() must return before its caller can lay
    // the pane out, and previewAsync() reads the image's size. An item that gets ready after 300
    // ms still waits out the full second.
    if (readyAtStart()) {
        spinnerHideOK();
    }
    subscribe();
}

bool PreviewViewController::readyAtStart()
{
    if (waitsForBrowse()) {
        return false;
    }
    // A local folder is ready at once, a file only with its data. A bundle without data counts as
    // not ready here, yet later ticks do not wait for its data, so it just sits out the delay.
    return !item_->isFile() || item_->dataIsReady();
}

bool PreviewViewController::waitsForBrowse()
{
    // A server document is never browsed itself: it was listed with its
    // folder, and only its data is to come.
    if (!browsing() || (item_->isFile() && !item_->isBundle())) {
        return false;
    }
    // Two sources are asked, the event's flag and the item's cache, so a browse that ended before
    // subscribe() ran is still noticed.
    return !browseComplete_ && !item_->hasBrowseCachedResult();
}

void PreviewViewController::subscribe()
{
    const NodeIDPtr id = NodeItemCore2::nodeIDPtr(*item_);
    // An item without an ID gets no events; the ticks then go by what the item itself reports.
    if (!id) {
        return;
    }
    // Kept in a member because cleanup() must hand the bus this same object to unsubscribe. The
    // target knows the pane only weakly, so a target still held elsewhere does not keep the pane
    // alive.
    target_ = boost::make_shared<Target>(weak_from_this());
    auto& bus = EventBusIOS::sharedInstance();
    const std::uint64_t hash = id->getHashCode();
    bus.subscribeToEventsAboutObject(typeid(NodeEvents::NodeBrowseRequestSucceeded), hash, target_,
                                     &Target::browseSucceeded, true, true);
    bus.subscribeToEventsAboutObject(typeid(NodeEvents::NodeBrowseRequestFailed), hash, target_,
                                     &Target::browseFailed, true, true);
    bus.subscribeToEventsAboutObject(typeid(NodeEvents::NodeBrowseRequestFinished), hash, target_,
                                     &Target::browseFinished, true, true);
    bus.subscribeToEventsAboutObject(typeid(NodeEvents::NodeBrowseRequestStarting), hash, target_,
                                     &Target::browseStarted, true, true);
    // The one subscription not tied to the node's hash: it may report another node, which
    // showQuickLook() allows for.
    bus.subscribe(typeid(ViewEvents::ShowQuickLookWindow), target_, &Target::showQuickLook, true, true);
    bus.subscribeToEventsAboutObject(typeid(NodeEvents::NodeDataProcessed), hash, target_,
                                     &Target::nodeDataProcessed, true, true);
    bus.subscribeToEventsAboutObject(typeid(NodeEvents::NodeDeleted), hash, target_, &Target::nodeDeleted, true,
                                     true);
}

// May be called repeatedly, and the destructor calls it as well. The timers are deleted and their
// pointers cleared, so later code must test them, as browseFailed() does.
void PreviewViewController::cleanup()
{
    cleanedUp_ = true;
    if (spinnerHideTimer_) {
        spinnerHideTimer_->stop();
        delete spinnerHideTimer_;
        spinnerHideTimer_ = nullptr;
    }
    if (downloadProgressTimer_) {
        downloadProgressTimer_->stop();
        delete downloadProgressTimer_;
        downloadProgressTimer_ = nullptr;
    }
    if (target_) {
        EventBusIOS::sharedInstance().unsubscribe(target_);
        target_.reset();
    }
    heldData_.reset();
}

bool PreviewViewController::browsing() const
{
    return item_ && item_->isBrowseNode();
}

void PreviewViewController::spinnerHideOK()
{
    hideSpinnerOK_ = true;
}

void PreviewViewController::downloadProgressTicked()
{
    ++handledTicks_;
    // With ticks of 100 ms and a delay of 1000 ms, about the first ten ticks end here, so the
    // status text does not flash up for items that load quickly.
    if (!hideSpinnerOK_) {
        return;
    }
    // Browsing and data are waited for separately. A server folder or bundle waits for its browse
    // only, a document for its data only. The item is asked again at each tick, so no event is
    // needed to get past this point.
    const bool waitsForBrowse = this->waitsForBrowse();
    // A document already on the device when the pane opened gets no
    // data-processed event: its data is ready all the same.
    const bool waitsForData =
        item_->isFile() && !nodeDataProcessed_ && !item_->dataIsReady() && !item_->isBundle();
    if (waitsForBrowse || waitsForData) {
        loadingPercent_->show();
        loadingPercent_->setText(QString::fromStdString(item_->downloadStatus()));
        return;
    }
    // Stopped before the thumbnail is started; otherwise each further tick would start another
    // one.
    downloadProgressTimer_->stop();
    previewAsync();
}

void PreviewViewController::previewAsync()
{
    loadingPercent_->setText(QStringLiteral("Creating Thumbnail..."));
    loadingPercent_->show();
    // Read here because the background job must not touch a widget. Until layOut() has run, this
    // is not yet the size the image will have in the pane.
    const QSize size = imageView_->size();
    // Takes its own share of the item, but only a weak reference to the pane, so a slow thumbnail
    // does not keep a closed pane alive. The lambda is mutable so that the item can really be
    // moved on to the main thread: from a const capture it would be copied, and the last reference
    // might be dropped here. The thread's name is also captured on this side, before the switch.
    Halvik::runInBackground([item = item_, size, weak = weak_from_this()]() mutable {
        QImage image;
        try {
            image = NodeItemOSX::previewImage(*item, size);
        } catch (...) {
            ZYR_LOG_EXCEPTION(kPreviewChannel, "Unexpected exception asynchronously generating thumbnail.");
        }
        // Back on the main thread in every case: the item is let go there.
        // The picture crosses as a QImage: a QPixmap belongs to the GUI
        // thread.
        Halvik::runOnMain([weak, image, item = std::move(item), thread = previewThreadName()] {
            if (image.isNull()) {
                return;
            }
            try {
                // The pane may have been let go while the picture was made; the result is then
                // dropped.
                const auto pane = weak.lock();
                if (!pane || !pane->imageView_) {
                    return;
                }
                pane->imageView_->setPixmap(QPixmap::fromImage(image));
                pane->thumbnailThread_ = thread;
                pane->thumbnailShown_ = true;
                pane->hideSpinner();
            } catch (...) {
                ZYR_LOG_EXCEPTION(kPreviewChannel,
                                  "Unexpected exception trying to set the thumbnail and dismiss the progress spinner.");
            }
        });
    });
}

void PreviewViewController::hideSpinner()
{
    loadingPercent_->hide();
    spinner_->stopAnimation();
    spinnerContainer_->hide();
    loadingPercent_->hide();
}

void PreviewViewController::showBrowseError(const QString& text)
{
    hideSpinner();
    browseErrorText_->setText(text);
    browseErrorText_->show();
}

bool PreviewViewController::aboutItem(const NodeIDPtr& id) const
{
    // The bus filters by hash code, which two IDs can share, so the IDs themselves are compared. A
    // missing ID on either side matches nothing.
    const NodeIDPtr own = item_ ? NodeItemCore2::nodeIDPtr(*item_) : NodeIDPtr();
    return id && own && own->equals(id);
}

void PreviewViewController::browseSucceeded(const NodeIDPtr& id)
{
    // Only sets a flag; the next tick past the delay acts on it. nodeDataProcessed() works the
    // same way.
    if (aboutItem(id)) {
        browseComplete_ = true;
    }
}

void PreviewViewController::browseFailed(const NodeIDPtr& id)
{
    if (!aboutItem(id)) {
        return;
    }
    // Without this the next tick would show the status text again under the error, or go on to the
    // thumbnail.
    if (downloadProgressTimer_) {
        downloadProgressTimer_->stop();
    }
    showBrowseError(QStringLiteral("Could not download file"));
}

void PreviewViewController::nodeDataProcessed(const NodeIDPtr& id)
{
    if (aboutItem(id)) {
        nodeDataProcessed_ = true;
    }
}

void PreviewViewController::nodeDeleted(const NodeIDPtr& id)
{
    if (!aboutItem(id) || !manager_) {
        return;
    }
    // Called only while the window is visible, because the same toggle is what showQuickLook()
    // uses to bring up a hidden one.
    if (PreviewWindow* window = manager_->previewPanel(); window && window->isVisible()) {
        manager_->togglePreviewPanel();
    }
}

void PreviewViewController::showQuickLook(const NodeIDPtr& id)
{
    // A pane that is not placed in a parent leaves the event alone, since the event is not limited
    // to its own node.
    if (!view_ || !view_->parentWidget()) {
        return;
    }
    const NodeIDPtr own = item_ ? NodeItemCore2::nodeIDPtr(*item_) : NodeIDPtr();
    if (id && own && id->getHashCode() != own->getHashCode()) {
        // Only the preview window follows the new node; the pane keeps
        // showing the old one.
        item_ = NodeItemCore2::createWithPtr(id);
    }
    if (!manager_) {
        return;
    }
    // A visible window is told to ask its data source again, and so picks up an item_ replaced
    // just above; otherwise the window is toggled.
    if (PreviewWindow* window = manager_->previewPanel(); window && window->isVisible()) {
        window->reloadData();
    } else {
        manager_->togglePreviewPanel();
    }
}

void PreviewViewController::openAction(ClickableImage*)
{
    if (!item_->isFolder()) {
        NodeItemOSX::openExternally(*item_);
    }
}

void PreviewViewController::showQuickLookAction(QTimer*)
{
    if (allowedActions_.empty()) {
        return;
    }
    if (const auto action = NodeActionWrapperOSX::getQuickLookActionOrNil(allowedActions_)) {
        action->execute();
    }
}

std::int64_t PreviewViewController::numberOfPreviewItems(PreviewWindow&)
{
    return 1;
}

std::shared_ptr<QVPreviewAdapter> PreviewViewController::previewItemAtIndex(PreviewWindow&, std::int64_t)
{
    // The index is not needed, as there is one item. item_ is read at each call, so the window
    // gets the node that showQuickLook() set last.
    return QVPreviewAdapter::initWithNodeItem(item_);
}

QRect PreviewViewController::sourceFrameOnScreenForPreviewItem(PreviewWindow&,
                                                               const std::shared_ptr<QVPreviewAdapter>&)
{
    // Without a key window, or for a pane in no window, there is nothing to
    // zoom from.
    if (!QApplication::activeWindow() || !view_ || !view_->parentWidget() || !imageView_) {
        return {};
    }
    // Screen coordinates of the whole image widget, including any empty margin around the picture.
    return QRect(imageView_->mapToGlobal(QPoint(0, 0)), imageView_->size());
}

int PreviewViewController::heightOfRow(std::int64_t row) const
{
    if (row < 0) {
        return kRowHeight;
    }
    // Also covers a pane whose view was never built: it has no rows, so the widgets below, still
    // null, are not touched.
    if (row >= std::int64_t(properties_.size())) {
        return 0;
    }
    const std::shared_ptr<PropertyWrapper>& property = properties_[std::size_t(row)];
    const QString value = QString::fromStdString(property->propertyValue());
    if (value.isEmpty()) {
        return 0;
    }
    // Depends on the table holder's current width, so that must be set before any row is measured.
    // For a side of 300 with a title column of 70 the holder is 260 wide and values are measured
    // at 260 - 70 - 9 + 1 = 182, while layOut() gives them 187.
    const int width = tableHolder_->width() - titleColumnWidth_ - 3 * kIntercellSpacing.width() + 1;
    const AlignTopCellView::TextStyle style =
        AlignTopCellView::createTextStyleWithFont(valueCells_[std::size_t(row)]->font(), Qt::black,
                                                  property->breakWords());
    return previewValueHeight(value, style, width);
}

int PreviewViewController::tableHeight() const
{
    // One gap above each row and one below the last. Rows of 17, 17 and 0 give 2 * 4 + 34 = 42,
    // which is where y ends in layOut(); both sums must change together.
    int height = kIntercellSpacing.height() * int(propertiesCount_ + 1);
    for (std::int64_t row = 0; row < propertiesCount_; ++row) {
        height += heightOfRow(row);
    }
    return height;
}

void PreviewViewController::resize()
{
    QWidget* parent = view_ ? view_->parentWidget() : nullptr;
    // A scroll area's widget is the child of its viewport, so the scroll area is two levels up. A
    // pane not placed that deep keeps its last size.
    QWidget* scroll = parent ? parent->parentWidget() : nullptr;
    if (!scroll) {
        return;
    }
    parentFrameSize_ = scroll->size();
    reload();
}

void PreviewViewController::reload()
{
    if (!view_) {
        return;
    }
    layOut(parentFrameSize_.width(), parentFrameSize_.height());
    // Taller than the side, the pane scrolls: the side's scroll bar then
    // takes its width, which the pane leaves to it rather than run under it.
    QWidget* parent = view_->parentWidget();
    const auto* scroll = parent ? qobject_cast<QAbstractScrollArea*>(parent->parentWidget()) : nullptr;
    // The view is never lower than the side, so being higher means that its content does not fit.
    // The second layout measures the rows again, as narrower values may wrap onto more lines.
    if (scroll && scroll->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff
        && view_->height() > parentFrameSize_.height()) {
        const int bar = scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll->verticalScrollBar());
        layOut(parentFrameSize_.width() - bar, parentFrameSize_.height());
    }
}

void PreviewViewController::layOut(int W, int H)
{
    QWidget* parent = view_->parentWidget();
    unusedScrollView_->setReceivingScrollView(
        parent ? qobject_cast<QAbstractScrollArea*>(parent->parentWidget()) : nullptr);
    // Must come before tableHeight(), which measures the values by this width; with the old width
    // the rows would get heights that do not fit the new one.
    tableHolder_->resize(W - 2 * kSideMargin, tableHolder_->height());

    const int th = tableHeight();
    const int a = actionsView_->height();
    const int p = kThumbnailAreaHeight;
    // The 28 is the gap of 20 between buttons and table plus 8 below the table. With a table of 42
    // and one button the content needs 28 + 42 + 32 + 200 = 302; a side of 500 stretches the pane
    // to 500, a side of 250 leaves it at 302.
    const int total = std::max(H, 28 + th + a + p);
    view_->resize(W, total);
    valueColumnWidth_ = W - titleColumnWidth_ - 2 * kSideMargin - 3;

    // Qt's space grows downwards: the thumbnail on top, then the panel with
    // the buttons hanging from its top and the table 20 below them.
    previewPanel_->setGeometry(0, 0, W, p);
    imageView_->setGeometry(kSideMargin, 10, std::max(0, W - 2 * kSideMargin), p - 20);
    const int spinnerSide = 48;
    // With an area of 200 the box runs from 64 to 112 and the status text starts at 120, so the
    // two do not overlap.
    spinnerContainer_->setGeometry((W - spinnerSide) / 2, (p - spinnerSide) / 2 - 12, spinnerSide, spinnerSide);
    loadingPercent_->setGeometry(kSideMargin, (p + spinnerSide) / 2 - 4, std::max(0, W - 2 * kSideMargin), 20);
    browseErrorText_->setGeometry(kSideMargin, (p - 40) / 2, std::max(0, W - 2 * kSideMargin), 40);
    panelView_->setGeometry(0, p, W, total - p);
    actionsView_->setGeometry(0, 0, W, a);
    for (std::size_t i = 0; i < actionButtons_.size(); ++i) {
        actionButtons_[i]->setGeometry(kSideMargin, int(i) * kActionButtonHeight + 4,
                                       std::max(0, W - 2 * kSideMargin), kActionButtonHeight - 8);
    }
    // bottom() of a QRect is its top plus height less 1, hence the + 1. For one button the table
    // starts at 32 + 20 = 52; without buttons, at 20.
    tableHolder_->setGeometry(kSideMargin, actionsView_->geometry().bottom() + 1 + kSideMargin,
                              W - 2 * kSideMargin, th);
    unusedScrollView_->setGeometry(tableHolder_->rect());
    propertiesTable_->resize(tableHolder_->width(), th);

    int y = kIntercellSpacing.height();
    // Values are measured a little narrower than their column, so none is
    // cut at its end.
    const int valueX = titleColumnWidth_ + kIntercellSpacing.width();
    const int valueWidth = valueColumnWidth_;
    for (std::size_t row = 0; row < properties_.size(); ++row) {
        // A row without a value is no height: its title is not drawn over
        // the next row.
        const int height = heightOfRow(std::int64_t(row));
        titleCells_[row]->setVisible(height > 0);
        titleCells_[row]->setGeometry(0, y, titleColumnWidth_ - kIntercellSpacing.width(), height);
        // Negative widths, from a very narrow side, are raised to 0.
        valueCells_[row]->setGeometry(valueX, y, std::max(0, valueWidth), height);
        y += height + kIntercellSpacing.height();
    }
}
