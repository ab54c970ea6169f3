#pragma once

// The left menu's outline: the edit button's hit areas of library rows
// (clipped to what is visible, recomputed on scroll and resize), the
// pointing hand and the hover flag inside them, and a press there that
// opens the library manager instead of selecting the row.

#include <QtCore/QPersistentModelIndex>
#include <QtWidgets/QTreeView>

#include <functional>
#include <memory>
#include <vector>

namespace Pontrel {
class NodeItem;
}

class LeftMenuOutlineView : public QTreeView {
public:
    using ItemLookup = std::function<std::shared_ptr<Pontrel::NodeItem>(const QModelIndex&)>;

    explicit LeftMenuOutlineView(QWidget* parent = nullptr);

    void setItemLookup(ItemLookup lookup) { lookup_ = std::move(lookup); }
    void setEditLibraries(std::function<void()> editLibraries) { editLibraries_ = std::move(editLibraries); }

    struct EditArea {
        QPersistentModelIndex index;
        // In viewport co-ordinates, clipped to the viewport.
        QRect rect;
    };
    // The visible edit areas of the rows that show the button.
    const std::vector<EditArea>& editAreas() const { return areas_; }
    void resetMouseRects();
    std::shared_ptr<Pontrel::NodeItem> hoverItem() const { return hoverItem_; }
    void reset() override;
    // A header's opening or closing slides; the view takes no press until
    // the slide has ended.
    bool isSliding() const { return state() == QAbstractItemView::AnimatingState; }

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;

private:
    const EditArea* areaAt(const QPoint& point) const;
    void hover(const EditArea* area);

    ItemLookup lookup_;
    std::function<void()> editLibraries_;
    std::vector<EditArea> areas_;
    std::shared_ptr<Pontrel::NodeItem> hoverItem_;
    QPersistentModelIndex hoverIndex_;
};
