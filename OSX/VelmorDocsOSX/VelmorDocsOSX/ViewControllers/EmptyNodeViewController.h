#pragma once
// EmptyNodeViewController: the placeholder over the browser's last column
// for an empty folder. Neither it nor its direct children take drops, so a
// drop over it goes to the browser beneath (Qt hands a drop to the nearest
// parent that accepts drops).
//
// Threads: the GUI thread only.

#include <QtWidgets/QWidget>

class EmptyNodeViewController : public QWidget {
public:
    explicit EmptyNodeViewController(QWidget* parent = nullptr);
};
