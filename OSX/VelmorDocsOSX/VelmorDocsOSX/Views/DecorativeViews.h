#pragma once

// The small painted views of the window's look: two labels with an
// engraved shadow, the browser area's background with its soft left edge,
// the search header's background and the window's pattern. Each one's
// rectangles and colours are worked out by pure functions in Qt's y-down
// space, so they can be checked without painting.

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/DrawnViews.h"

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>

// Shadowed in light grey.
class LightShadowLabel : public ShadowLabel {
public:
    explicit LightShadowLabel(QWidget* parent = nullptr);
};

// Shadowed in white.
class LightLightShadowLabel : public ShadowLabel {
public:
    explicit LightLightShadowLabel(QWidget* parent = nullptr);
};

// White, with a five-point shadow and a one-point line along the left edge.
class QVBrowserBackground : public QWidget {
public:
    explicit QVBrowserBackground(QWidget* parent = nullptr);

    static QRectF shadowStrip(const QRectF& bounds);
    static QRectF edgeLine(const QRectF& bounds);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// White at the top fading to light grey, with a line along the bottom.
class SearchHeaderView : public QWidget {
public:
    explicit SearchHeaderView(QWidget* parent = nullptr);

    static QRectF bottomLine(const QRectF& bounds);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The "Background" picture tiled from the view's top edge, so a change of
// height leaves the pattern where it was at the top.
class MainWindowColorBackground : public QWidget {
public:
    explicit MainWindowColorBackground(QWidget* parent = nullptr);

    static QPointF patternOrigin(const QRectF& bounds);

protected:
    void paintEvent(QPaintEvent* event) override;
};
