/*
 * Derives what a submenu shows from the state text of its node: icon, count and visibility ask the
 * kind predicates, which all go through nodeState. An absent node gives an empty optional, which
 * equals no text, so the comparisons come out false. For the new state the library given at
 * construction also has a say, in the count and in the visibility.
 */
#include "Pontrel/ModelExtensions/Forms/FormSubmenu.h"

#include "Pontrel/ModelExtensions/Forms/FormLibrary.h"
#include "Pontrel/ModelExtensions/Forms/FormState.h"
#include "Pontrel/generated/Wrappers/Nodes.h"
#include "Pontrel/generated/Wrappers/ServerModel_LibraryFormsConfiguration.h"

namespace Pontrel {

FormSubmenu::FormSubmenu(ConstructionKey key, std::shared_ptr<NodeID> nodeID, std::shared_ptr<NodeItem> parent,
                         std::shared_ptr<FormLibrary> form)
    : FormsNodeItem(key, std::move(nodeID), std::move(parent)), form_(std::move(form))
{
}

std::optional<std::string> FormSubmenu::nodeState() const
{
    // The node is looked up lazily and kept; asking does not change what
    // the item shows.
    const auto current = const_cast<FormSubmenu*>(this)->node();
    if (!current) {
        return std::nullopt;
    }
    return current->getState();
}

bool FormSubmenu::isNewState() const
{
    return nodeState() == FormState::New().rawValue();
}

bool FormSubmenu::isDraftState() const
{
    return nodeState() == FormState::Draft().rawValue();
}

bool FormSubmenu::isSearch()
{
    return nodeState() == FormState::Search().rawValue();
}

bool FormSubmenu::isTasks() const
{
    return nodeState() == std::string("tasks");
}

bool FormSubmenu::isSubmittedState() const
{
    const auto state = nodeState();
    // The text "tasks" passes this test too, as does any unknown one, which is why icon has to ask
    // isTasks before it asks this.
    return state && *state != FormState::New().rawValue() && *state != FormState::Draft().rawValue()
        && *state != FormState::Search().rawValue();
}

std::string FormSubmenu::icon() const
{
    if (isDraftState()) {
        return "DraftForms";
    }
    if (isTasks()) {
        return "Tasks";
    }
    if (isSubmittedState()) {
        return "SubmittedForms";
    }
    if (const_cast<FormSubmenu*>(this)->isSearch()) {
        return "Search Forms";
    }
    // Reached for the new state and also when the node is absent.
    return "NewForm";
}

bool FormSubmenu::shouldDisplayCount() const
{
    if (!nodeState()) {
        return false;
    }
    if (const_cast<FormSubmenu*>(this)->isSearch()) {
        return false;
    }
    if (isTasks() || isDraftState()) {
        return true;
    }
    if (isNewState()) {
        // New forms are counted just for a library that does not always start blank.
        return form_ && !form_->alwaysStartBlank();
    }
    return false;
}

bool FormSubmenu::isVisible()
{
    if (isNewState()) {
        // A missing library or configuration counts as not read-only, so the entry for new forms
        // stays visible.
        const auto configuration = form_ ? form_->getFormsConfiguration() : nullptr;
        return !(configuration && configuration->getReadonly());
    }
    if (isTasks()) {
        return numberOfChildren() > 0;
    }
    return true;
}

} // namespace Pontrel
