#pragma once
// PreviewPanelManager: shows and hides the one preview window and decides,
// at each opening, from the item current then, what the user may do with
// it: with open-in forbidden the window's controls (its Open button) are
// hidden and double clicks do nothing; allowed, Open and a double click run
// the item's own open-externally, which asks the policy again. Either way a
// BlockingView covers the preview area, re-laid and raised on every resize,
// so the preview itself never takes input.
//
// Threads: the GUI thread only.

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

class BlockingView;
class PreviewWindow;
class PreviewWindowController;
class QVPreviewAdapter;
class QWidget;

class PreviewPanelManager : public QObject {
public:
    // The tag that matches every view.
    static constexpr std::int64_t anyTag = std::numeric_limits<std::int64_t>::max();

    PreviewPanelManager();
    ~PreviewPanelManager() override;

    // The window, made on first use; none before.
    PreviewWindow* previewPanel(bool make = false);

    // Who takes charge of the window while it shows (kept here, installed on
    // the window now and on each one made later).
    void setController(std::shared_ptr<PreviewWindowController> controller);
    const std::shared_ptr<PreviewWindowController>& controller() const { return controller_; }

    void togglePreviewPanel();
    std::shared_ptr<QVPreviewAdapter> previewAdapter() const;
    bool allowOpenIn() const;
    void openExternally();
    void setupBlockingView(PreviewWindow& panel);
    BlockingView* blockingView() const;

    // The view and its descendants, depth first, the view before its
    // children, children in order, that are of the class (any without one)
    // and carry the "tag" property's value (-1 without it; anyTag: any).
    static std::vector<QWidget*> findSubviewsOfKind(const QMetaObject* kind, std::int64_t tag, QWidget* view);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rewireOpenButton(PreviewWindow& panel);

    std::shared_ptr<PreviewWindowController> controller_;
    QPointer<PreviewWindow> panel_;
    QPointer<BlockingView> blockingView_;
    QMetaObject::Connection openWiring_;
    bool rewiredButton_ = false;
};
