#pragma once
// QVAlertInfoPanelView: the rounded, lightly filled panel behind a dialog's
// information texts, with a dark edge one point above its light one.
//
// Threads: the GUI thread only.

#include <QtWidgets/QWidget>

class QVAlertInfoPanelView : public QWidget {
public:
    explicit QVAlertInfoPanelView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
