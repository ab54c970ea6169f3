#pragma once
// ActionRequiringConfirmation: the user's go-ahead an action needs before
// it runs. Once confirmed an action stays confirmed. The constant
// getDialogTitle is the confirmation dialog's title; the stored title of
// ActionRequiringDialog (the non-constant one) serves the name prompt.

#include "Keldar/Util/ActionRequiringDialog.h"

#include <string>

class ActionRequiringConfirmation : public ActionRequiringDialog {
public:
    ActionRequiringConfirmation(const std::string& title, const std::string& text)
        : ActionRequiringDialog(title), text_(text)
    {
    }

    using ActionRequiringDialog::getDialogTitle;

    virtual bool isConfirmed() const { return confirmed_; }
    virtual void setConfirmed() { confirmed_ = true; }
    virtual std::string getDescriptionText() const;
    virtual std::string getDialogTitle() const;

    // The location the question names (the text given at construction).
    std::string getLibraryPath() const { return text_; }

    // Everything before the last slash or backslash; the text itself when
    // it has neither.
    static std::string trimFilenameFromPath(std::string path);

private:
    bool confirmed_ = false;
    std::string text_;
};
