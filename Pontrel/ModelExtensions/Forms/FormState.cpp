#include "Pontrel/ModelExtensions/Forms/FormState.h"

namespace Pontrel {

std::optional<FormState> FormState::makeInstance(const std::optional<std::string>& rawValue)
{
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
    static const FormState state(values()[0]);
    return state;
}

const FormState& FormState::Draft()
{
    static const FormState state(values()[1]);
    return state;
}

const FormState& FormState::Submitted()
{
    static const FormState state(values()[2]);
    return state;
}

const FormState& FormState::Search()
{
    static const FormState state(values()[3]);
    return state;
}

} // namespace Pontrel
