#pragma once
// BlockingView: a transparent overlay laid over a preview so the preview
// never sees the pointer, the wheel, the keyboard or a drag: nothing can be
// selected, dragged out or scrolled into a save of its own. A double click
// runs the open hook only while allowDoubleClick is set; every other input
// is taken and dropped.
//
// Threads: the GUI thread only.

#include <QtWidgets/QWidget>

#include <functional>

class BlockingView : public QWidget {
public:
    explicit BlockingView(QWidget* parent = nullptr);

    bool allowDoubleClick = false;
    // What a double click opens (the preview's current item).
    std::function<void()> openCurrentItem;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
};
