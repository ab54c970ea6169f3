#pragma once
// IconViewBox: the frame drawn round one icon of the icon grid. It only
// shows: the mouse passes through it to the grid behind, so a press on a
// framed icon is the grid's.

#include <QtWidgets/QWidget>

class IconViewBox : public QWidget {
public:
    explicit IconViewBox(QWidget* parent = nullptr);

    bool isSelected() const { return selected_; }
    // A selected box shows a rounded frame in the highlight colour.
    void setSelected(bool selected);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool selected_ = false;
};
