/*
 * Builds the four named states once from the text list and hands out references for the predicates
 * to compare with. Both tables are function-local statics, made on first use, so they also work
 * when called during another file's static initialisation.
 */
#include "Pontrel/ModelExtensions/Forms/FormState.h"

#include <array>

namespace Pontrel {

namespace {

// The named states, made from the list in its order.
const std::array<FormState, 4>& namedStates()
{
    static const std::array<FormState, 4> states{FormState(FormState::values()[0]), FormState(FormState::values()[1]),
                                                 FormState(FormState::values()[2]), FormState(FormState::values()[3])};
    return states;
}

} // namespace

std::optional<FormState> FormState::makeInstance(const std::optional<std::string>& rawValue)
{
    // An absent text gives no state, while an empty one still makes a state.
    if (!rawValue) {
        return std::nullopt;
    }
    return FormState(*rawValue);
}

const std::vector<std::string>& FormState::values()
{
    static const std::vector<std::string> texts{"new", "draft", "submitted", "search"};
    return texts;
}

const FormState& FormState::New()
{
    return namedStates()[0];
}

const FormState& FormState::Draft()
{
    return namedStates()[1];
}

const FormState& FormState::Submitted()
{
    return namedStates()[2];
}

const FormState& FormState::Search()
{
    return namedStates()[3];
}

} // namespace Pontrel
