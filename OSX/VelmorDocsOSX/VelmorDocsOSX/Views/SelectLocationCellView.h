#pragma once
// SelectLocationCellView: the destination chooser a dialog embeds, an
// outline of the first library root's tree (columns "name" and
// "description") with Select and Cancel. Only libraries and folders with
// children expand; only writable folders can be selected, and selecting
// one enables Select. A child not made yet shows as a "Loading..." row.
// The view keeps every item it handed to the outline alive while it lives.
//
// Threads: the GUI thread only; the bridge delivers its notices there.

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/LazyItemTreeModel.h"

#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QPushButton;
class QTreeView;

class SelectLocationCellView;

class SelectLocationModel : public LazyItemTreeModel {
public:
    enum Column { NameColumn = 0, DescriptionColumn = 1 };
    explicit SelectLocationModel(SelectLocationCellView& view);
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

protected:
    ItemPtr rootItem() const override;
    void handedOut(const ItemPtr& item) const override;
    void handedOutPlaceholder() const override {}
    bool expandable(Pontrel::NodeItem& item) const override;
    QVariant itemData(Pontrel::NodeItem& item, int column, int role) const override;
    Qt::ItemFlags itemFlags(Pontrel::NodeItem& item, int column) const override;

private:
    SelectLocationCellView& view_;
};

class SelectLocationCellView : public QWidget {
public:
    using ItemPtr = std::shared_ptr<Pontrel::NodeItem>;

    explicit SelectLocationCellView(QWidget* parent = nullptr);
    ~SelectLocationCellView() override;

    // The first library root among the shared root's children, its menu
    // filter off, found on first use; none found: none (asked again later).
    ItemPtr rootItem();
    void setRootItem(ItemPtr item);
    // The selected row's item; none without a selection.
    ItemPtr selectedLocation() const;
    void selectionChanged();

    // Called by Select and Cancel.
    void setOnSelect(std::function<void()> action) { onSelect_ = std::move(action); }
    void setOnCancel(std::function<void()> action) { onCancel_ = std::move(action); }

    const std::vector<ItemPtr>& displayedNodeItems() const { return displayed_; }
    QTreeView* outlineView() const { return outlineView_; }
    QPushButton* selectButton() const { return selectButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    SelectLocationModel* model() const { return model_; }

private:
    friend class SelectLocationModel;
    class Forwarder;

    mutable std::mutex rootMutex_;
    ItemPtr root_;
    std::shared_ptr<Forwarder> forwarder_;
    std::vector<ItemPtr> displayed_;
    std::function<void()> onSelect_;
    std::function<void()> onCancel_;
    SelectLocationModel* model_ = nullptr;
    QTreeView* outlineView_ = nullptr;
    QPushButton* selectButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};
