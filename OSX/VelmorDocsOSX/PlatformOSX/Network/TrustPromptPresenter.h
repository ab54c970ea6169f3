#pragma once
// TrustPromptPresenter: how a trust prompt reaches the user. present() is
// called on the UI thread with the alert's title, message, the key of the
// cancel button ("ios.cancel") and the keys of the other buttons
// ("ios.continue"); the presenter shows them (texts looked up by key) and
// calls the answer exactly once, from any thread, now or later: 0 for the
// cancel button, 1 for continue. The transfer or I/O thread whose handshake
// asked stays blocked until then (or until the prompt is declined from
// outside, at shutdown or socket teardown; a later answer is ignored).
//
// The process has one presenter, replaceable at any time (the desktop user
// interface installs its dialog); until then the headless presenter answers
// cancel at once and logs a WARN, so nothing waits for a user who is not
// there. Any thread may call sharedInstance and setSharedInstance.

#include <boost/shared_ptr.hpp>

#include <functional>
#include <string>
#include <vector>

class TrustPromptPresenter {
public:
    using Answer = std::function<void(int buttonIndex)>;

    static constexpr int CancelButton = 0;
    static constexpr int ContinueButton = 1;

    virtual ~TrustPromptPresenter();

    virtual void present(const std::string& title, const std::string& message, const std::string& cancelKey,
                         const std::vector<std::string>& otherKeys, Answer answer) = 0;

    // The installed presenter, the headless one by default; never empty.
    static boost::shared_ptr<TrustPromptPresenter> sharedInstance();
    // An empty pointer restores the headless presenter.
    static void setSharedInstance(const boost::shared_ptr<TrustPromptPresenter>& presenter);
};

// Declines every prompt at once, with the WARN "Declining the trust prompt
// \"{0}\": no user interface can show it" on "RequestIOS2".
class HeadlessTrustPromptPresenter : public TrustPromptPresenter {
public:
    void present(const std::string& title, const std::string& message, const std::string& cancelKey,
                 const std::vector<std::string>& otherKeys, Answer answer) override;
};
