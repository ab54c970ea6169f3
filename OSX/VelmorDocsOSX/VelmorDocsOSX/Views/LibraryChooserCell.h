#pragma once
// The chooser's rows. LibraryChooserCell paints one row: a selected row on
// the selection colour with the selected text colour, any other on white
// with a light grey rule under it and a dark grey description.
// LibraryCollectionViewItem is the list's delegate: it hands each row's
// selection to the cell, paints through it, makes every row 60 high and
// toggles the row's check box on a click into it or the space bar.
//
// Threads: the GUI thread only.

#include <QtGui/QColor>
#include <QtWidgets/QStyledItemDelegate>

class QPainter;

class LibraryChooserCell {
public:
    static constexpr int kRowHeight = 60;

    bool selected() const { return selected_; }
    void setSelected(bool selected) { selected_ = selected; }

    // The text colours by field, as the selection sets them.
    QColor nameColor(const QPalette& palette) const;
    QColor descriptionColor(const QPalette& palette) const;

    // The check box's place in a row of that rectangle.
    static QRect checkBoxRect(const QRect& row);

    void paint(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;

private:
    bool selected_ = false;
};

class LibraryCollectionViewItem : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void setSelected(bool selected) { cell_.setSelected(selected); }
    const LibraryChooserCell& cell() const { return cell_; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    // Painting sets the selection of the row at hand.
    mutable LibraryChooserCell cell_;
};
