#pragma once
// AlignTopCellView: a property list cell whose value starts at the top of
// the cell and wraps downwards, at any character for a word-breaking row or
// at words otherwise, drawn once in its text style. AlignTopCell is the item
// delegate of such cells: it draws nothing, leaving the drawing to the view.
//
// Threads: the GUI thread only.

#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QTextOption>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QWidget>

#include <memory>

class PropertyWrapper;

class AlignTopCellView : public QWidget {
public:
    struct TextStyle {
        QFont font;
        QTextOption paragraph;
        QColor foreground;
    };

    explicit AlignTopCellView(QWidget* parent = nullptr);

    // The attributes the value is drawn and measured with.
    static TextStyle createTextStyleWithFont(const QFont& font, const QColor& colour, bool breakWords);

    void setObjectValue(std::shared_ptr<PropertyWrapper> row);
    void setTextColour(const QColor& colour);
    void setText(const QString& text);
    QString text() const { return text_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<PropertyWrapper> row_;
    QString text_;
    QColor colour_ = Qt::black;
};

class AlignTopCell : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter*, const QStyleOptionViewItem&, const QModelIndex&) const override {}
};
