#pragma once
// CollectionViewItem: an item of the icon view; a selection change is its
// base's.

#include <QtWidgets/QListWidget>

class CollectionViewItem : public QListWidgetItem {
public:
    using QListWidgetItem::QListWidgetItem;
};
