#pragma once
// WhiteToolbarButton: a borderless toolbar button that draws only its
// title, light grey, white while the pointer is over it, centred across
// and five points above the bottom, under a dark shadow.
//
// Threads: the GUI thread only.

#include <QtWidgets/QAbstractButton>

class WhiteToolbarButton : public QAbstractButton {
public:
    explicit WhiteToolbarButton(QWidget* parent = nullptr);

    bool highlighted() const { return highlighted_; }
    // Where a title of the size starts in the bounds (y-down): across, the
    // floor of the centred position; its bottom five points above the
    // bounds' bottom.
    static QPointF titleOrigin(const QRectF& bounds, const QSizeF& titleSize);
    // The title's font (13 points) and its colour now.
    static QFont titleFont();
    QColor titleColour() const;

    QSize sizeHint() const override;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool highlighted_ = false;
};
