#pragma once
// ActionRequiringDialog: the title of the dialog an action asks the user
// in before it runs. Plain members: written by the user interface's thread
// before execute, read by the action afterwards.

#include <string>

class ActionRequiringDialog {
public:
    explicit ActionRequiringDialog(std::string title = std::string()) : dialogTitle_(std::move(title)) {}
    virtual void setDialogTitle(const std::string& title) { dialogTitle_ = title; }
    virtual std::string getDialogTitle() { return dialogTitle_; }
    virtual ~ActionRequiringDialog() = default;

private:
    std::string dialogTitle_;
};
