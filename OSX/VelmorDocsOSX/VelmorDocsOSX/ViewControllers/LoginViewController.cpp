#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/LoginViewController.h"

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/LocalizationUtil.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/WebAddress.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/FlippedDrawing.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/HoverButton.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/LoginViews.h"

#include "Halvik/Platform/BundleInfo.h"
#include "Keldar/Application.h"
#include "Keldar/Data/DataStoreImpl.h"
#include "Keldar/ServerConfig.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/ServerAddress.h"
#include "Pontrel/Managers/AlertManagerOSX.h"
#include "Pontrel/Managers/WorkspaceOpener.h"
#include "Pontrel/ModelExtensions/Forms/Localized.h"

#include <QtCore/QPropertyAnimation>
#include <QtCore/QUrl>
#include <QtGui/QKeySequence>
#include <QtGui/QShortcut>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QVBoxLayout>

#include <boost/filesystem/operations.hpp>

namespace {

constexpr int kBoxAnimationMs = 150;

// The hover help's anchor in the server box, y-up.
constexpr int kHelpX = 367;
constexpr int kHelpWidth = 50;
constexpr int kHelpHeight = 20;

// The HoverButton's delegate: forwards to the screen while it exists.
class LoginHoverForwarder : public HoverButtonDelegate {
public:
    explicit LoginHoverForwarder(LoginViewController* screen) : screen_(screen) {}
    void showHoverHelp() override
    {
        if (screen_) {
            screen_->showHoverHelp();
        }
    }
    void hideHoverHelp() override
    {
        if (screen_) {
            screen_->hideHoverHelp();
        }
    }

private:
    QPointer<LoginViewController> screen_;
};

QString text(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

// The configured server's address as the server field shows it: without
// its scheme, colon and two slashes; none when it is empty or no URL.
std::optional<std::string> fieldTextOf(const ServerConfigPtr& config)
{
    if (!config || config->getUrl().empty()) {
        return std::nullopt;
    }
    const QUrl url(text(config->getUrl()), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) {
        return std::nullopt;
    }
    return url.toString(QUrl::RemoveScheme).mid(2).toStdString();
}

// Whether the device holds the configured server's documents: a sign-in to
// it succeeded and its store's folder is here. Only then does a login to
// another server replace something.
bool holdsDeviceData(const ServerConfigPtr& config)
{
    if (!config || !config->hasDatabaseID()) {
        return false;
    }
    try {
        boost::system::error_code error;
        return boost::filesystem::is_directory(DataStoreImpl::getBasePath(config->getDatabaseID()), error);
    } catch (const std::exception&) {
        // An id no store could be made for holds nothing.
        return false;
    }
}

} // namespace

LoginViewController::LoginViewController()
    : ServerBoxHiddenRect(34, 212, 432, 0), ServerBoxNoAlertRect(34, 185, 432, 27),
      ServerBoxWithAlertRect(34, 134, 432, 78), FormBoxHiddenRect(10, 10, 477, 205),
      FormBoxNoAlertRect(10, 10, 477, 178), FormBoxWithAlertRect(10, 10, 477, 127), helpBubbleOffsetNormal(5),
      helpBubbleOffsetWithAlert(55), opener_(Pontrel::WorkspaceOpener::make())
{
    buildView();
    awakeFromNib();
}

LoginViewController::~LoginViewController() = default;

QWidget* LoginViewController::view() const
{
    return view_.get();
}

std::string LoginViewController::defaultServerUrl()
{
    return Halvik::BundleInfo::main().string("DEFAULT_SERVER_URL").value_or("server.velmordocs.invalid");
}

QRect LoginViewController::converted(const QRect& upFrame, int containerHeight)
{
    return FlippedDrawing::fromBottom(containerHeight, upFrame.x(), upFrame.y(), upFrame.width(), upFrame.height())
        .toRect();
}

void LoginViewController::setWorkspaceOpener(std::shared_ptr<Pontrel::WorkspaceOpener> opener)
{
    opener_ = opener ? std::move(opener) : Pontrel::WorkspaceOpener::make();
}

void LoginViewController::buildView()
{
    view_ = std::make_unique<LoginView>();
    view_->setMinimumSize(560, 340);
    auto* outer = new QVBoxLayout(view_.get());
    outer->addStretch();
    container = new LoginDialogView;
    container->setFixedSize(497, kContainerHeight);
    outer->addWidget(container, 0, Qt::AlignHCenter);
    outer->addStretch();

    // The credentials box: its contents sit at its top, right below the
    // title or the server box, whose changes move that top; what room is
    // left stays below the error line.
    loginBox = new QWidget(container);
    auto* form = new QVBoxLayout(loginBox);
    form->setContentsMargins(24, 4, 24, 8);
    form->setSpacing(5);
    // The title sits in the panel's top band, above the server box: beside
    // an open, changed server box the credentials box has room for the
    // fields, the buttons and a two-line error, not for a title as well.
    auto* title = new QLabel(QStringLiteral("osx.login.title"), container);
    title->setObjectName(QStringLiteral("loginTitle"));
    title->setStyleSheet(QStringLiteral("font-weight: bold"));
    title->setGeometry(34, 11, 432, 17);
    username = new QLineEdit;
    username->setPlaceholderText(text(Pontrel::localized("osx.login.username")));
    form->addWidget(username);
    password = new QLineEdit;
    password->setEchoMode(QLineEdit::Password);
    password->setPlaceholderText(text(Pontrel::localized("osx.login.password")));
    form->addWidget(password);
    auto* row = new QHBoxLayout;
    urlToggle = new QPushButton(QStringLiteral("osx.login.server"));
    urlToggle->setCheckable(true);
    // Drawn as a button with a disclosure arrow, so that collapsed it still
    // reads as something to click rather than a caption.
    urlToggle->setFlat(false);
    urlToggle->setAutoDefault(false);
    urlToggle->setIconSize(QSize(10, 10));
    const auto pointArrow = [toggle = urlToggle](bool open) {
        toggle->setIcon(toggle->style()->standardIcon(open ? QStyle::SP_ArrowDown : QStyle::SP_ArrowRight));
    };
    pointArrow(false);
    QObject::connect(urlToggle, &QPushButton::toggled, urlToggle, pointArrow);
    row->addWidget(urlToggle);
    row->addStretch();
    spinner = new QProgressBar;
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(60, 10);
    row->addWidget(spinner);
    loginButton = new QPushButton(QStringLiteral("osx.login.button"));
    loginButton->setDefault(true);
    row->addWidget(loginButton);
    form->addLayout(row);
    errors = new QLabel;
    errors->setTextFormat(Qt::PlainText);
    errors->setStyleSheet(QStringLiteral("color: #a00000"));
    errors->setWordWrap(true);
    form->addWidget(errors);
    form->addStretch();

    // The server box: the address field with its browse button on the top
    // line, the warning about a changed server below it.
    serverDetailsBox = new QWidget;
    serverDetailsBox->setAttribute(Qt::WA_LayoutOnEntireRect);
    serverUrl = new QLineEdit(serverDetailsBox);
    serverUrl->setGeometry(0, 1, 380, 25);
    browseServerButton = new HoverButton(serverDetailsBox);
    browseServerButton->setText(QStringLiteral("osx.login.browse"));
    browseServerButton->setGeometry(386, 1, 46, 25);
    warningView = new QFrame(serverDetailsBox);
    warningView->setObjectName(QStringLiteral("serverWarning"));
    warningView->setStyleSheet(QStringLiteral("#serverWarning { background: #fbe3c0; border-radius: 4px; }"));
    warningView->setGeometry(0, 31, 432, 44);
    auto* warning = new QHBoxLayout(warningView);
    warning->setContentsMargins(8, 2, 8, 2);
    auto* warningText = new QLabel(QStringLiteral("osx.login.serverChanged"));
    warningText->setWordWrap(true);
    warning->addWidget(warningText, 1);
    auto* undo = new QPushButton(QStringLiteral("osx.login.undo"));
    undo->setObjectName(QStringLiteral("undoServerChange"));
    warning->addWidget(undo);

    hoverHelp = new QFrame(serverDetailsBox, Qt::FramelessWindowHint);
    hoverHelp->setObjectName(QStringLiteral("hoverHelp"));
    hoverHelp->setStyleSheet(QStringLiteral("#hoverHelp { background: #ffffe0; border: 1px solid #999; }"));
    auto* help = new QHBoxLayout(hoverHelp);
    help->setContentsMargins(4, 0, 4, 0);
    help->addWidget(new QLabel(QStringLiteral("osx.login.browseHelp")));
    hoverHelp->hide();

    QObject::connect(loginButton, &QPushButton::clicked, this, [this] { loginButtonPressed(); });
    QObject::connect(urlToggle, &QPushButton::clicked, this, [this] { toggleButtonPressed(); });
    QObject::connect(undo, &QPushButton::clicked, this, [this] { undoServerChange(); });
    QObject::connect(browseServerButton, &QPushButton::clicked, this, [this] { openServerInSafariTapped(); });
    for (QLineEdit* field : {serverUrl, username, password}) {
        QObject::connect(field, &QLineEdit::textEdited, this, [this] { controlTextDidChange(); });
    }
    // Return presses the login button (a widget, not a dialog, has no
    // default button of its own).
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), view_.get());
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(shortcut, &QShortcut::activated, this, [this] {
            if (loginButton->isEnabled()) {
                loginButton->click();
            }
        });
    }
}

void LoginViewController::awakeFromNib()
{
    username->setText(QString());
    password->setText(QString());

    bool known = false;
    Application* const app = getApp();
    if (const ServerConfigPtr config = app ? app->getCurrentServerConfig() : ServerConfigPtr()) {
        if (const std::optional<std::string> address = fieldTextOf(config)) {
            serverUrl->setText(text(*address));
            originalServerValue_ = serverUrl->text().toStdString();
            known = true;
        }
        username->setText(text(config->getRememberedUsername()));
    }
    if (!known) {
        serverUrl->setText(text(defaultServerUrl()));
        originalServerValue_.reset();
    }

    browseServerButton->setDelegate(std::make_shared<LoginHoverForwarder>(this));
    serverDetailsBox->setGeometry(converted(known ? ServerBoxHiddenRect : ServerBoxNoAlertRect));
    serverDetailsBox->setVisible(!known);
    serverDetailsBox->setParent(container);
    serverDetailsBox->setVisible(!known);
    loginBox->setGeometry(converted(known ? FormBoxHiddenRect : FormBoxNoAlertRect));
    spinner->hide();
    errors->hide();
    showHideServerURL(!known);
    LocalizationUtil::localizeView(view_.get());
}

std::string LoginViewController::parsedUrl() const
{
    return "https://" + serverUrl->text().toStdString();
}

void LoginViewController::loginButtonPressed()
{
    loginButton->setEnabled(false);
    const ServerAddressPtr address = ServerAddress::make(parsedUrl());
    const std::string user = username->text().toStdString();
    const std::string secret = password->text().toStdString();

    if (!address || serverUrl->text().toStdString() == defaultServerUrl()) {
        // Opened first: opening hides the error line, and this one must be
        // read.
        showHideServerURL(true);
        showError("Please enter a valid Server URL");
        return;
    }
    if (user.empty() || secret.empty()) {
        showError("Please enter a username and password");
        return;
    }
    Application* const app = getApp();
    if (app && app->hasCurrentServerConfig() && shouldShowServerAlert()) {
        const std::int64_t answer = Pontrel::AlertManager::instance()->showModalAlert(
            Pontrel::localized("osx.login.ChangeServerAlert.title"),
            Pontrel::localized("osx.login.ChangeServerAlert.text"), {"OK", "Cancel"});
        if (answer != Pontrel::AlertManagerOSX::firstButtonResponse) {
            loginButton->setEnabled(true);
            return;
        }
    }
    // The server box stays as it is: after a refusal the address is there
    // to be corrected.
    spinner->show();
    hideError();
    if (app) {
        app->login(user, secret, address);
        // The configured server: during a switch still the one that last
        // signed in, until the new one accepts the login.
        followConfiguredServer();
    }
}

void LoginViewController::followConfiguredServer()
{
    Application* const app = getApp();
    if (const std::optional<std::string> address = fieldTextOf(app ? app->getCurrentServerConfig() : nullptr)) {
        originalServerValue_ = address;
    }
}

void LoginViewController::setCredentialsEnabled(bool enabled)
{
    loginButton->setEnabled(enabled);
    username->setEnabled(enabled);
    password->setEnabled(enabled);
}

void LoginViewController::attemptLogin()
{
    if (password->text().isEmpty()) {
        password->setText(QStringLiteral("*******"));
    }
    setCredentialsEnabled(false);
    spinner->show();
}

void LoginViewController::showError(const std::string& message)
{
    spinner->hide();
    errors->setText(text(message));
    errors->show();
    setCredentialsEnabled(true);
}

void LoginViewController::hideError()
{
    errors->hide();
    errors->repaint();
}

void LoginViewController::resetLoginScreen()
{
    // A sign-in since the screen was last shown may have changed the
    // configured server.
    followConfiguredServer();
    hideError();
    password->setText(QString());
    setCredentialsEnabled(true);
    spinner->hide();
    // Moving the screen into its window takes the focus from it: back to
    // the field to fill first, the server's while its box is open.
    if (!view_->focusWidget()) {
        (serverDetailsBox->isVisibleTo(view_.get()) ? serverUrl : username)->setFocus(Qt::OtherFocusReason);
    }
    if (Application* const app = getApp(); app && app->isLoggingIn()) {
        attemptLogin();
    }
}

void LoginViewController::dismissLoginScreen()
{
    spinner->hide();
    if (host_) {
        host_->hideLoginScreenAnimated(true);
    }
}

void LoginViewController::openServerInSafariTapped()
{
    // Always https: the address is built here, never taken as stored.
    openWebAddress(*opener_, parsedUrl(), "LoginViewController");
}

void LoginViewController::showHideServerURL(bool show)
{
    if (show) {
        serverUrl->setFocus(Qt::OtherFocusReason);
        serverDetailsBox->show();
        animate(serverDetailsBox, getServerBoxFrame());
        animate(loginBox, getFormBoxFrame());
        errors->hide();
        urlToggle->setChecked(true);
    } else {
        username->setFocus(Qt::OtherFocusReason);
        hideTogglePanel();
        urlToggle->setChecked(false);
    }
}

void LoginViewController::toggleButtonPressed()
{
    showHideServerURL(urlToggle->isChecked());
}

void LoginViewController::hideTogglePanel()
{
    animate(serverDetailsBox, ServerBoxHiddenRect);
    serverDetailsBox->hide();
    animate(loginBox, FormBoxHiddenRect);
    errors->setVisible(!errors->text().isEmpty());
}

bool LoginViewController::shouldShowServerAlert() const
{
    if (!originalServerValue_ || *originalServerValue_ == serverUrl->text().toStdString()) {
        return false;
    }
    Application* const app = getApp();
    return holdsDeviceData(app ? app->getCurrentServerConfig() : nullptr);
}

QRect LoginViewController::getServerBoxFrame() const
{
    return shouldShowServerAlert() ? ServerBoxWithAlertRect : ServerBoxNoAlertRect;
}

QRect LoginViewController::getFormBoxFrame() const
{
    return shouldShowServerAlert() ? FormBoxWithAlertRect : FormBoxNoAlertRect;
}

std::int32_t LoginViewController::getHelpBubbleOffset() const
{
    return shouldShowServerAlert() ? helpBubbleOffsetWithAlert : helpBubbleOffsetNormal;
}

void LoginViewController::resizeLoginAndDetailsBoxes()
{
    // A collapsed server box stays collapsed: typing a name or password
    // must not move the form to beside a box that is not shown.
    if (serverDetailsBox->isHidden()) {
        return;
    }
    animate(loginBox, getFormBoxFrame());
    animate(serverDetailsBox, getServerBoxFrame());
}

void LoginViewController::controlTextDidChange()
{
    resizeLoginAndDetailsBoxes();
}

void LoginViewController::undoServerChange()
{
    if (originalServerValue_) {
        serverUrl->setText(text(*originalServerValue_));
    }
    resizeLoginAndDetailsBoxes();
}

void LoginViewController::showHoverHelp()
{
    const QRect anchor = converted(QRect(kHelpX, getHelpBubbleOffset(), kHelpWidth, kHelpHeight),
                                   serverDetailsBox->height());
    hoverHelp->adjustSize();
    // Below the anchor's lower edge, centred on it.
    const QPoint below = serverDetailsBox->mapToGlobal(QPoint(anchor.center().x() - hoverHelp->width() / 2,
                                                              anchor.bottom() + 1));
    hoverHelp->setParent(view_.get(), Qt::ToolTip | Qt::FramelessWindowHint);
    hoverHelp->move(below);
    hoverHelp->show();
}

void LoginViewController::hideHoverHelp()
{
    hoverHelp->hide();
}

void LoginViewController::animate(QWidget* box, const QRect& upFrame)
{
    const QRect target = converted(upFrame);
    // A move under way is replaced, so the last frame asked for wins.
    for (QPropertyAnimation* running : box->findChildren<QPropertyAnimation*>(QString(), Qt::FindDirectChildrenOnly)) {
        running->stop();
        delete running;
    }
    if (box->geometry() == target) {
        return;
    }
    auto* move = new QPropertyAnimation(box, "geometry", box);
    move->setDuration(kBoxAnimationMs);
    move->setEndValue(target);
    move->start(QAbstractAnimation::DeleteWhenStopped);
}
