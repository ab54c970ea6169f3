#pragma once
// IconViewBox: the frame drawn round one icon of the icon grid. It only
// shows: the mouse passes through it to the grid behind, so a press on a
// framed icon is the grid's.

#include <QtWidgets/QFrame>

class IconViewBox : public QFrame {
public:
    explicit IconViewBox(QWidget* parent = nullptr);

    bool isSelected() const { return selected_; }
    // A selected box shows the grid's highlight colour round its icon.
    void setSelected(bool selected);

private:
    bool selected_ = false;
};
