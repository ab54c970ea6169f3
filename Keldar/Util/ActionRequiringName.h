#pragma once
// ActionRequiringName: the new name an action needs from the user, with
// the prompt, the proposal and the check the concrete action supplies.
// The name is stored as typed, untrimmed and unchecked.

#include "Keldar/Data/NodeID.h"
#include "Keldar/Util/ActionRequiringDialog.h"

#include <string>

class ActionRequiringName : public ActionRequiringDialog {
public:
    ActionRequiringName(const std::string& dialogTitle, std::string affectsPath)
        : ActionRequiringDialog(dialogTitle), affectsPath_(std::move(affectsPath))
    {
    }
    ~ActionRequiringName() override = default;
    virtual std::string getPromptTextForNewName() const = 0;
    virtual std::string getDefaultNewName() const = 0;
    virtual bool isNewNameValid() const = 0;
    // The location the prompt shows the name applies to.
    virtual std::string getAffectsPath() const { return affectsPath_; }
    // The first of name, "base 1.ext", "base 2.ext" ... that no sibling
    // carries as its exact title; siblings that resolve to no node block
    // nothing.
    virtual std::string suffixNewName(const std::string& name, const NodeIDListPtr& siblings) const;

    void setNewName(const std::string& name) { newName_ = name; }
    std::string getNewName() const { return newName_; }

private:
    std::string newName_;
    std::string affectsPath_;
};
