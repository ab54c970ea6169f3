#pragma once
// PreviewWindow: the program's own preview surface (a tool window), showing
// one preview item at a time: its plain copy drawn in this process, so no
// desktop previewer or thumbnailer ever reads a decrypted document. Images
// through QImageReader, a PDF as the pages in sight (PdfPagesView), text
// read-only, an HTML page in a browser that runs no script, follows no link
// and loads only files beside the copy; anything else as its type's icon
// and its name.
//
// The window asks its data source for its items (reloadData, on every
// showing) and lets a controller take charge of it while it is shown: an
// installed controller that accepts is told when the window shows and
// hides. Hidden (closed), the window lets its item go, which removes the
// item's plain copy. Its controls (the Open button) do nothing of their
// own: whoever manages the window wires and hides them.
//
// Threads: the GUI thread only.

#include <QtCore/QRect>
#include <QtWidgets/QWidget>

#include <cstdint>
#include <memory>

class QLabel;
class QPushButton;
class QStackedWidget;
class QVPreviewAdapter;
class PreviewWindow;

class PreviewWindowDataSource {
public:
    virtual ~PreviewWindowDataSource() = default;
    virtual std::int64_t numberOfPreviewItems(PreviewWindow& window) = 0;
    virtual std::shared_ptr<QVPreviewAdapter> previewItemAtIndex(PreviewWindow& window, std::int64_t index) = 0;
};

// The window's delegate: the place on screen its item zooms from and to.
class PreviewWindowDelegate {
public:
    virtual ~PreviewWindowDelegate() = default;
    virtual QRect sourceFrameOnScreenForPreviewItem(PreviewWindow& window,
                                                    const std::shared_ptr<QVPreviewAdapter>& item) = 0;
};

class PreviewWindowController {
public:
    virtual ~PreviewWindowController() = default;
    virtual bool acceptsPreviewPanelControl(PreviewWindow& window) = 0;
    virtual void beginPreviewPanelControl(PreviewWindow& window) = 0;
    virtual void endPreviewPanelControl(PreviewWindow& window) = 0;
};

// The export controls below the preview (found by its class): the Open
// button.
class PreviewControlsView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
};

class PreviewWindow : public QWidget {
    Q_OBJECT
public:
    explicit PreviewWindow(QWidget* parent = nullptr);
    ~PreviewWindow() override;

    // Neither is owned: each is asked only while it is alive.
    void setDataSource(std::weak_ptr<PreviewWindowDataSource> dataSource) { dataSource_ = std::move(dataSource); }
    void setDelegate(std::weak_ptr<PreviewWindowDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<PreviewWindowDataSource> dataSource() const { return dataSource_.lock(); }
    std::shared_ptr<PreviewWindowDelegate> delegate() const { return delegate_.lock(); }
    void setController(std::weak_ptr<PreviewWindowController> controller);
    // Asks the installed controller whether it takes charge; a controller
    // that stops accepting is told the control ended.
    void updateController();

    // Takes the first item of the data source again and draws it.
    void reloadData();
    const std::shared_ptr<QVPreviewAdapter>& currentPreviewItem() const { return current_; }

    // The area the item is drawn in: the first child of the window.
    QWidget* previewArea() const;
    QLabel* titleLabel() const { return title_; }
    QPushButton* openButton() const { return open_; }
    // What the area shows now: "image", "pdf", "text", "html", "icon" or
    // "none".
    const char* shownKind() const { return kind_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void present(const QString& path);
    void setShown(QWidget* content, const char* kind);

    std::weak_ptr<PreviewWindowDataSource> dataSource_;
    std::weak_ptr<PreviewWindowDelegate> delegate_;
    std::weak_ptr<PreviewWindowController> controller_;
    std::shared_ptr<PreviewWindowController> controlling_;
    std::shared_ptr<QVPreviewAdapter> current_;
    QStackedWidget* area_ = nullptr;
    QLabel* title_ = nullptr;
    QPushButton* open_ = nullptr;
    const char* kind_ = "none";
};
