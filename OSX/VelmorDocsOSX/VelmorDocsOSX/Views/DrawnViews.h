#pragma once
// The drawn backgrounds, labels and buttons of the content views' layouts.
// Each paints in its own bounds on every redraw, from measures given y-up
// (see FlippedDrawing.h): edges called top are at the top of the widget.
//
// Threads: the GUI thread only.

#include <QtCore/QPointF>
#include <QtGui/QColor>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

// A label's text over a sharp shadow (white unless given) one point right
// and below.
class ShadowLabel : public QLabel {
public:
    explicit ShadowLabel(QWidget* parent = nullptr, const QColor& shadow = Qt::white);

    static QPointF shadowOffset();
    const QColor& shadowColour() const { return shadow_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor shadow_;
};

// A label's text over a black shadow one point left and above.
class DarkShadowLabel : public QLabel {
public:
    explicit DarkShadowLabel(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A dark red rounded panel under a soft shadow.
class WarningView : public QWidget {
public:
    explicit WarningView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A light translucent band with two fine lines near its bottom.
class ServerSectionView : public QWidget {
public:
    explicit ServerSectionView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A faint line along the top edge.
class LeftMenuView : public QWidget {
public:
    explicit LeftMenuView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A dark panel fading out downwards, with a lighter top line.
class PanelView : public QWidget {
public:
    explicit PanelView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The strip behind an action button row: as wide as its parent, with a dark
// and a light line near its bottom.
class ActionButton : public QWidget {
public:
    explicit ActionButton(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// An action's button: its icon in a 24-point square at the left, its title
// in white beside it.
class ActionButtonButton : public QAbstractButton {
public:
    explicit ActionButtonButton(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A light grey gradient cell with a white top line and a dark bottom line.
class ButtonTableCellView : public QWidget {
public:
    explicit ButtonTableCellView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
