#pragma once
// The desktop's trust prompt: the prompt's title and message in a box of the
// alert manager, its cancel and continue buttons, the answer 1 for continue
// and 0 for anything else (a box closed without a button cancels).

#include "OSX/VelmorDocsOSX/PlatformOSX/Network/TrustPromptPresenter.h"

class DesktopTrustPromptPresenter : public TrustPromptPresenter {
public:
    void present(const std::string& title, const std::string& message, const std::string& cancelKey,
                 const std::vector<std::string>& otherKeys, Answer answer) override;
};
