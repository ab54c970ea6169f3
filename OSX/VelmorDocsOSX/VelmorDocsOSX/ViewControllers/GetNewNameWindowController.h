#pragma once
// GetNewNameWindowController: the modeless window that asks a create-folder
// or rename action for its new name. The prompt, the affected path, the
// proposal and the validity of a name are the action's; each edit stores the
// field's whole text as the new name, untrimmed, and OK is enabled exactly
// while the action is ready to run. OK runs the action and closes; Cancel
// closes and drops it. The proposal is shown with the part before its last
// dot selected (the whole name when it has no dot; a leading dot alone
// changes nothing).
//
// Threads: the GUI thread only.

#include <QtWidgets/QDialog>

#include <boost/shared_ptr.hpp>

class QLabel;
class QLineEdit;
class QPushButton;
class UserAction;

class GetNewNameWindowController : public QDialog {
public:
    explicit GetNewNameWindowController(boost::shared_ptr<UserAction> action);
    ~GetNewNameWindowController() override;

    QLineEdit* userInput() const { return userInput_; }
    QLabel* fieldPromptLabel() const { return fieldPromptLabel_; }
    QLabel* libraryPath() const { return libraryPath_; }
    QLabel* infoTitle() const { return infoTitle_; }
    QLabel* infoText() const { return infoText_; }
    QPushButton* okButton() const { return okButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }

private:
    void windowDidLoad();
    void controlTextDidChange(const QString& text);
    void okClicked();

    const boost::shared_ptr<UserAction> action_;
    QLineEdit* userInput_ = nullptr;
    QLabel* fieldPromptLabel_ = nullptr;
    QLabel* libraryPath_ = nullptr;
    QLabel* infoTitle_ = nullptr;
    QLabel* infoText_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};
