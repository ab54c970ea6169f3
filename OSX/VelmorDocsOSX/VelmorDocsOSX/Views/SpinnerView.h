#pragma once
// SpinnerView: the preview pane's spinning progress indicator, twelve white
// spokes that a repeating timer turns one step at a time, drawn over the
// spinner container (it fills its parent and stays above its siblings).
//
// Threads: the GUI thread only.

#include <QtWidgets/QWidget>

class QTimer;

class SpinnerView : public QWidget {
public:
    static constexpr int kSpokes = 12;
    static constexpr int kStepMs = 80;

    explicit SpinnerView(QWidget* parent);

    void startAnimation();
    void stopAnimation();
    bool isAnimating() const;
    int step() const { return step_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTimer* timer_ = nullptr;
    int step_ = 0;
};
