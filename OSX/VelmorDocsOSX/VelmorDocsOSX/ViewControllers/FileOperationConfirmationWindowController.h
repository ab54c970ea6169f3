#pragma once
// FileOperationConfirmationWindowController: the application-modal question
// before a delete, paste, drop or library change runs. Its texts are the
// action's own (the core's, shown as plain text). A drop offers move or copy
// (button ids 0 move, 1 copy) and the texts follow the choice; an action
// without that choice or without an information panel gets a compact
// layout. exec() ends with OkResult for OK, 0 for Cancel and the close
// control; confirming and running the action are the caller's.
//
// Threads: the GUI thread only.

#include <QtWidgets/QDialog>

#include <boost/shared_ptr.hpp>

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QVAlertInfoPanelView;
class UserAction;

class FileOperationConfirmationWindowController : public QDialog {
public:
    static constexpr int OkResult = -1002;
    static constexpr int CancelResult = 0;

    explicit FileOperationConfirmationWindowController(boost::shared_ptr<UserAction> action);
    ~FileOperationConfirmationWindowController() override;

    // Fills and arranges the window from the action; again on every change
    // of the move/copy choice.
    void configure();

    QLabel* descriptionField() const { return descriptionField_; }
    QButtonGroup* operationTypeToggle() const { return operationTypeToggle_; }
    // The toggle's row, hidden for an action without the choice.
    QWidget* toggleRow() const { return toggleRow_; }
    // None once removed for an action without information.
    QVAlertInfoPanelView* infoPanel() const { return infoPanel_; }
    QLabel* infoTitle() const { return infoTitle_; }
    QLabel* infoText() const { return infoText_; }
    QAbstractButton* okButton() const { return okButton_; }
    QAbstractButton* cancelButton() const { return cancelButton_; }

private:
    void operationToggled(int id);

    const boost::shared_ptr<UserAction> action_;
    QLabel* descriptionField_ = nullptr;
    QButtonGroup* operationTypeToggle_ = nullptr;
    QWidget* toggleRow_ = nullptr;
    QVAlertInfoPanelView* infoPanel_ = nullptr;
    QLabel* infoTitle_ = nullptr;
    QLabel* infoText_ = nullptr;
    QAbstractButton* okButton_ = nullptr;
    QAbstractButton* cancelButton_ = nullptr;
};
