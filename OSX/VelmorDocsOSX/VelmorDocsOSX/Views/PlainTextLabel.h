#pragma once
// A wrapping label that shows its text as given: the dialogs' texts are the
// core's and often the server's, never markup to render.
//
// Threads: the GUI thread only.

#include <QtWidgets/QLabel>

inline QLabel* plainTextLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}
