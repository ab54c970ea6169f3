#pragma once
// ReloadOnResizeView: draws nothing and tells its delegate once per change
// of its size, as the size arrives or at the next drawing, whichever comes
// first. The delegate is held weakly.
//
// Threads: the GUI thread only.

#include <QtWidgets/QWidget>

#include <memory>

class ReloadOnResizeViewDelegate {
public:
    virtual ~ReloadOnResizeViewDelegate() = default;
    virtual void resize() = 0;
};

class ReloadOnResizeView : public QWidget {
public:
    explicit ReloadOnResizeView(QWidget* parent = nullptr);

    void setDelegate(std::weak_ptr<ReloadOnResizeViewDelegate> delegate) { delegate_ = std::move(delegate); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void reportSizeIfChanged();

    std::weak_ptr<ReloadOnResizeViewDelegate> delegate_;
    double width_ = 0;
    double height_ = 0;
};
