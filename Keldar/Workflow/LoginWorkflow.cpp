/*
 * Holds the slot through which the platform's maker reaches construct(), and the default behaviour
 * of the login screens that a platform may leave as it is.
 */
#include "Keldar/Workflow/LoginWorkflow.h"

#include "Ostrum/Debug/Channel.h"
#include "Ostrum/MakerSlot.h"

namespace {

const char* const kLoginWorkflowLogChannel = "LoginWorkflow";

MakerSlot<LoginWorkflow::Maker>& loginWorkflowMaker()
{
    // Built on first use, so setMaker works even when called from another file's static
    // initialiser.
    static MakerSlot<LoginWorkflow::Maker> maker;
    return maker;
}

} // namespace

LoginWorkflow::~LoginWorkflow() = default;

void LoginWorkflow::askForDemoOrManualConfig() {}

void LoginWorkflow::showLoginStatus(const LoginStatus::LoginSuccess&)
{
    ZYR_ERROR(kLoginWorkflowLogChannel, "Override this to handle the {0} event.", "success");
}

void LoginWorkflow::showLoginStatus(const LoginStatus::LoginFailure&)
{
    ZYR_ERROR(kLoginWorkflowLogChannel, "Override this to handle the {0} event.", "failure");
}

void LoginWorkflow::configChanged() {}

void LoginWorkflow::showLocalFileEmplacementFailureMessage(const std::string&) {}

boost::shared_ptr<LoginWorkflow> LoginWorkflow::construct()
{
    const Maker maker = loginWorkflowMaker().get();
    // Calling an empty std::function would throw std::bad_function_call; this check reports the
    // missing registration by its own exception instead.
    if (!maker) {
        BOOST_THROW_EXCEPTION(NoPlatformWorkflow("No platform LoginWorkflow is registered"));
    }
    return maker();
}

void LoginWorkflow::setMaker(Maker maker)
{
    loginWorkflowMaker().set(std::move(maker));
}
