#pragma once
// SettingsSheet: the settings shown as a sheet over the main window
// (window-modal); its Done button ends it with 1 and hides it. The main
// window keeps it and shows the same sheet again.
//
// Threads: the GUI thread only.

#include <QtWidgets/QDialog>

class QPushButton;

class SettingsSheet : public QDialog {
public:
    explicit SettingsSheet(QWidget* mainWindow);

    void doneManagingSettings();
    QPushButton* doneButton() const { return doneButton_; }

private:
    QPushButton* doneButton_ = nullptr;
};
