#pragma once
// LoginViewController: the sign-in panel. It checks what was typed (never
// trimming it), asks before a login to another server than the configured
// one would replace the documents the device holds for it, and hands the
// credentials to Application::login; the outcome comes
// back as login-status events, which the main window turns into
// attemptLogin, showError and its own hiding of the screen.
//
// Geometry: the boxes' frames are kept as measured y-up in the container
// (origin bottom left) and converted at use; box moves are animated.
//
// Threads: the GUI thread only.

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QRect>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class HoverButton;
class LoginDialogView;
class LoginView;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QWidget;

namespace Pontrel {
class WorkspaceOpener;
}

// What the main window does for the login screen.
class LoginScreenHost {
public:
    virtual ~LoginScreenHost() = default;
    virtual void hideLoginScreenAnimated(bool animated) = 0;
};

class LoginViewController : public QObject {
public:
    // The container's height the frames are measured in.
    static constexpr int kContainerHeight = 240;

    LoginViewController();
    ~LoginViewController() override;

    QWidget* view() const;

    // The placeholder address the server field shows without a
    // configuration (Info.json "DEFAULT_SERVER_URL").
    static std::string defaultServerUrl();
    // A y-up frame of the container in the widgets' y-down terms.
    static QRect converted(const QRect& upFrame, int containerHeight = kContainerHeight);

    std::string parsedUrl() const;
    void loginButtonPressed();
    void attemptLogin();
    void showError(const std::string& message);
    void hideError();
    void resetLoginScreen();
    void dismissLoginScreen();
    void openServerInSafariTapped();
    void showHideServerURL(bool show);
    void toggleButtonPressed();
    void hideTogglePanel();
    bool shouldShowServerAlert() const;
    QRect getServerBoxFrame() const;
    QRect getFormBoxFrame() const;
    std::int32_t getHelpBubbleOffset() const;
    void resizeLoginAndDetailsBoxes();
    void controlTextDidChange();
    void undoServerChange();
    void showHoverHelp();
    void hideHoverHelp();

    const std::optional<std::string>& originalServerValue() const { return originalServerValue_; }

    // Not owned: the main window owns this screen.
    void setHost(LoginScreenHost* host) { host_ = host; }
    void setWorkspaceOpener(std::shared_ptr<Pontrel::WorkspaceOpener> opener);

    // The layout's views (y-up frames above; widgets below).
    QLineEdit* username = nullptr;
    QLineEdit* serverUrl = nullptr;
    QLineEdit* password = nullptr;
    QLabel* errors = nullptr;
    QPushButton* loginButton = nullptr;
    QPushButton* urlToggle = nullptr;
    QProgressBar* spinner = nullptr;
    QWidget* serverDetailsBox = nullptr;
    QWidget* loginBox = nullptr;
    LoginDialogView* container = nullptr;
    HoverButton* browseServerButton = nullptr;
    QWidget* warningView = nullptr;
    QFrame* hoverHelp = nullptr;

    const QRect ServerBoxHiddenRect;
    const QRect ServerBoxNoAlertRect;
    const QRect ServerBoxWithAlertRect;
    const QRect FormBoxHiddenRect;
    const QRect FormBoxNoAlertRect;
    const QRect FormBoxWithAlertRect;
    const std::int32_t helpBubbleOffsetNormal;
    const std::int32_t helpBubbleOffsetWithAlert;

private:
    void buildView();
    void awakeFromNib();
    void animate(QWidget* box, const QRect& upFrame);
    void setCredentialsEnabled(bool enabled);
    // originalServerValue follows the configured server, the one that last
    // signed in (or, with none before, the one being tried).
    void followConfiguredServer();

    std::unique_ptr<LoginView> view_;
    std::optional<std::string> originalServerValue_;
    LoginScreenHost* host_ = nullptr;
    std::shared_ptr<Pontrel::WorkspaceOpener> opener_;
};
