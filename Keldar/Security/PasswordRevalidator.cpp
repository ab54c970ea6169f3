#include "Keldar/Security/PasswordRevalidator.h"

#include "Keldar/Security/AuthTokenController.h"

PasswordRevalidator::PasswordRevalidator(const boost::shared_ptr<AuthTokenController>& controller,
                                         std::uint64_t renewal)
    : controller_(controller), renewal_(renewal)
{
}

void PasswordRevalidator::operator()() const
{
    const boost::shared_ptr<AuthTokenController> controller = controller_.lock();
    if (controller && controller->isLatestRenewal(renewal_) && controller->getToken()->isAuthenticated())
        controller->tryValidateOnline();
}
