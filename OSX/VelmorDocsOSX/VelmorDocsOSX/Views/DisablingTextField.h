#pragma once
// DisablingTextField: a text field whose text takes the disabled text
// colour while it is disabled, however it was disabled (itself or a parent),
// and the normal text colour again once enabled.
//
// Threads: the GUI thread only.

#include <QtWidgets/QLineEdit>

class DisablingTextField : public QLineEdit {
public:
    explicit DisablingTextField(QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyTextColour();
};
