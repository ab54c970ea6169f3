#pragma once
// FormSubmenu: the node item of one submenu below a form library (new form,
// drafts, submitted forms, search, tasks). Its kind is its node's state,
// read afresh at every question; without its node every kind is false. It
// keeps nothing but its library. Any thread, as NodeItem.

#include "Pontrel/ModelExtensions/Forms/FormsNodeItem.h"

#include <memory>
#include <optional>
#include <string>

namespace Pontrel {

class FormLibrary;

class FormSubmenu : public FormsNodeItem {
public:
    // Made through NodeItem::construct<FormSubmenu>(id, parent, library).
    FormSubmenu(ConstructionKey key, std::shared_ptr<NodeID> nodeID, std::shared_ptr<NodeItem> parent,
                std::shared_ptr<FormLibrary> form);

    bool isVisible() override;
    bool isSearch() override;
    std::string icon() const override;

    virtual std::shared_ptr<FormLibrary> form() const { return form_; }
    virtual bool isNewState() const;
    virtual bool isDraftState() const;
    virtual bool isTasks() const;
    // The node is there and its state is none of new, draft and search.
    virtual bool isSubmittedState() const;
    virtual bool shouldDisplayCount() const;

private:
    std::optional<std::string> nodeState() const;

    const std::shared_ptr<FormLibrary> form_;
};

} // namespace Pontrel
