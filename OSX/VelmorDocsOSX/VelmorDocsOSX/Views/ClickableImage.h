#pragma once
// ClickableImage: the preview pane's picture. A single click asks the
// delegate for Quick Look once the desktop's double-click interval has
// passed; a double click opens the item instead and cancels that pending
// request; later clicks of the same sequence do nothing. The delegate is
// held weakly: without one the clicks go nowhere.
//
// Threads: the GUI thread only.

#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtWidgets/QLabel>

#include <memory>

class ClickableImage;
class QTimer;

class QVClickableImageDelegate {
public:
    virtual ~QVClickableImageDelegate() = default;
    virtual void openAction(ClickableImage* sender) = 0;
    virtual void showQuickLookAction(QTimer* sender) = 0;
};

class ClickableImage : public QLabel {
public:
    explicit ClickableImage(QWidget* parent = nullptr);

    void setDelegate(std::weak_ptr<QVClickableImageDelegate> delegate) { delegate_ = std::move(delegate); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void countPress();

    std::weak_ptr<QVClickableImageDelegate> delegate_;
    // The pending single-click request; an earlier one still fires.
    QPointer<QTimer> timer_;
    QElapsedTimer lastPress_;
    int clickCount_ = 0;
};
