#pragma once

// Two helpers of the window's look: the separator row of a list, drawn as
// two one-pixel lines about its middle and never edited, and a scroll area
// that hands its wheel to another one instead of scrolling itself.

#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtGui/QColor>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStyledItemDelegate>

#include <array>

class SeparatorCell : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    struct Line {
        QRectF rect;
        QColor colour;
    };
    // A blue line, then a white one below it, about the frame's middle.
    static std::array<Line, 2> lines(const QRectF& frame);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return nullptr;
    }
};

class QVForwardingScrollView : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

    void setReceivingScrollView(QAbstractScrollArea* receiver) { receiver_ = receiver; }
    QAbstractScrollArea* receivingScrollView() const { return receiver_; }

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    QPointer<QAbstractScrollArea> receiver_;
};
