/*
 * Shows the trust question through the alert manager and passes the pressed button on to the
 * caller as one of two answers.
 */
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Delegate/DesktopTrustPromptPresenter.h"

#include "Pontrel/Managers/AlertManagerOSX.h"
#include "Pontrel/Managers/UIAlertControllerDelegate.h"

#include <memory>
#include <utility>

namespace {

class TrustAnswer : public Pontrel::UIAlertControllerDelegate {
public:
    explicit TrustAnswer(TrustPromptPresenter::Answer answer) : answer_(std::move(answer)) {}
    void alertController(QMessageBox* /*alert*/, std::int64_t index) override
    {
        // Any index other than ContinueButton, known or not, is passed on as CancelButton.
        answer_(index == TrustPromptPresenter::ContinueButton ? TrustPromptPresenter::ContinueButton
                                                              : TrustPromptPresenter::CancelButton);
    }

private:
    TrustPromptPresenter::Answer answer_;
};

} // namespace

void DesktopTrustPromptPresenter::present(const std::string& title, const std::string& message,
                                          const std::string& cancelKey, const std::vector<std::string>& otherKeys,
                                          Answer answer)
{
    const auto manager = Pontrel::AlertManager::instance();
    if (!manager) {
        // With no manager there is no alert to call back, so the caller gets its answer here,
        // before present() returns.
        answer(CancelButton);
        return;
    }
    // The delegate now owns the callback, so answer must not be used after this call.
    manager->showAlert(title, message, std::make_shared<TrustAnswer>(std::move(answer)), cancelKey, otherKeys);
}
