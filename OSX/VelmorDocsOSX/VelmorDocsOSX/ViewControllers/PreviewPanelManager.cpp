/*
 * Keeps one preview window, made when first needed, and lays a cover over its preview area. An
 * opening shows the window first, then asks it for its current item and sets the controls, the
 * cover and the Open button from the answer. An event filter on the window and its preview area
 * keeps the cover in place afterwards. Both widgets are held by guarded pointers, which turn null
 * when the widgets are deleted.
 */
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/PreviewPanelManager.h"

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/QVPreviewAdapter.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/BlockingView.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/PreviewWindow.h"

#include "Pontrel/ModelExtensions/NodeItem.h"

#include <QtCore/QEvent>
#include <QtCore/QVariant>
#include <QtWidgets/QPushButton>

PreviewPanelManager::PreviewPanelManager() = default;

BlockingView* PreviewPanelManager::blockingView() const
{
    return blockingView_;
}

PreviewPanelManager::~PreviewPanelManager()
{
    // The window has no parent to delete it; the cover is its child and goes with it.
    delete panel_.data();
}

PreviewWindow* PreviewPanelManager::previewPanel(bool make)
{
    if (!panel_ && make) {
        panel_ = new PreviewWindow;
        panel_->installEventFilter(this);
        panel_->previewArea()->installEventFilter(this);
        // Installs a controller that was set before the window existed.
        if (controller_) {
            panel_->setController(controller_);
        }
    }
    return panel_;
}

void PreviewPanelManager::setController(std::shared_ptr<PreviewWindowController> controller)
{
    controller_ = std::move(controller);
    if (panel_) {
        panel_->setController(controller_);
    }
}

void PreviewPanelManager::togglePreviewPanel()
{
    if (panel_ && panel_->isVisible()) {
        panel_->hide();
        return;
    }
    PreviewWindow& panel = *previewPanel(true);
    panel.show();
    panel.raise();
    panel.activateWindow();
    // The window may have been hidden again while it was being shown; there is then nothing to set
    // up.
    if (!panel.isVisible()) {
        return;
    }
    // Cleared at each opening so that the button is wired anew.
    rewiredButton_ = false;
    const bool allowed = allowOpenIn();
    const std::vector<QWidget*> controls = findSubviewsOfKind(&PreviewControlsView::staticMetaObject, anyTag, &panel);
    if (!controls.empty()) {
        controls.front()->setVisible(allowed);
    }
    setupBlockingView(panel);
    // Follows setupBlockingView(), which makes the cover on first use. A reused cover still has
    // the previous item's value.
    blockingView_->allowDoubleClick = allowed;
    if (allowed) {
        rewireOpenButton(panel);
    }
}

void PreviewPanelManager::rewireOpenButton(PreviewWindow& panel)
{
    if (rewiredButton_ || !panel.openButton()) {
        return;
    }
    // Drops the earlier connection first; otherwise one click would open the item once per opening
    // of the window.
    QObject::disconnect(openWiring_);
    openWiring_ = QObject::connect(panel.openButton(), &QPushButton::clicked, this, [this] { openExternally(); });
    rewiredButton_ = true;
}

std::shared_ptr<QVPreviewAdapter> PreviewPanelManager::previewAdapter() const
{
    return panel_ ? panel_->currentPreviewItem() : nullptr;
}

// A missing window, adapter or item counts as forbidden.
bool PreviewPanelManager::allowOpenIn() const
{
    const std::shared_ptr<QVPreviewAdapter> adapter = previewAdapter();
    return adapter && adapter->currentItem() && adapter->currentItem()->canOpenIn();
}

void PreviewPanelManager::openExternally()
{
    if (const std::shared_ptr<QVPreviewAdapter> adapter = previewAdapter()) {
        adapter->openExternally();
    }
}

// Safe to repeat: it reuses the cover and lays it out again.
void PreviewPanelManager::setupBlockingView(PreviewWindow& panel)
{
    QWidget* reference = panel.previewArea();
    if (!reference) {
        return;
    }
    if (!blockingView_) {
        blockingView_ = new BlockingView(&panel);
        blockingView_->openCurrentItem = [this] { openExternally(); };
    } else if (blockingView_->parentWidget() != &panel) {
        // Reparenting hides a widget, which is why show() follows.
        blockingView_->setParent(&panel);
    }
    // The cover is a child of the window, not of the preview area, so the area's origin is mapped
    // to window coordinates: an area at (0, 40) gives a cover at (0, 40).
    blockingView_->setGeometry(QRect(reference->mapTo(&panel, QPoint(0, 0)), reference->size()));
    blockingView_->show();
    blockingView_->raise();
    blockingView_->setFocus(Qt::OtherFocusReason);
}

bool PreviewPanelManager::eventFilter(QObject* watched, QEvent* event)
{
    // The event's type first: a window being destroyed still sends events
    // here, and reading the pointer then would treat a half-destroyed
    // widget as a preview window.
    if ((event->type() == QEvent::Resize || event->type() == QEvent::Move) && panel_ && panel_->isVisible()
        && (watched == panel_.data() || watched == panel_->previewArea())) {
        setupBlockingView(*panel_);
    }
    // The base class lets the event through, so the watched widget still handles its own resize or
    // move.
    return QObject::eventFilter(watched, event);
}

std::vector<QWidget*> PreviewPanelManager::findSubviewsOfKind(const QMetaObject* kind, std::int64_t tag,
                                                              QWidget* view)
{
    std::vector<QWidget*> found;
    if (!view) {
        return found;
    }
    const QVariant property = view->property("tag");
    const std::int64_t own = property.isValid() ? property.toLongLong() : -1;
    // cast() also accepts subclasses of the kind. A tag property that is not a number reads as 0.
    if ((!kind || kind->cast(view)) && (tag == anyTag || own == tag)) {
        found.push_back(view);
    }
    for (QObject* child : view->children()) {
        // children() also lists layouts and other objects that are not widgets; this check makes
        // the static cast valid.
        if (child->isWidgetType()) {
            const std::vector<QWidget*> below = findSubviewsOfKind(kind, tag, static_cast<QWidget*>(child));
            found.insert(found.end(), below.begin(), below.end());
        }
    }
    return found;
}
