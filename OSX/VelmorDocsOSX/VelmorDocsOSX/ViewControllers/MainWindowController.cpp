/*
 * Builds the main window and runs what happens in it: navigation with back and forward history,
 * search, switching between columns and outline, sign-in and sign-out, and recovery of edited
 * documents. Events reach the handlers through two small forwarding targets on the event bus,
 * while clicks, shortcuts and window events call the controller directly. A chosen node goes
 * through nodeSelected, which updates the path bar, search header, preview and current view
 * through updateMainControls and then records the path in previousPaths. The login overlay covers
 * the window whenever the user is signed out. The widgets must exist before awakeFromNib wires the
 * child controllers into them, and window() keeps that order.
 */
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/MainWindowController.h"

#include "OSX/VelmorDocsOSX/ITPathbar/ITPathbar.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/NodeItemCore2.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/NodeItemOSX.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/LocalizationUtil.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/BrowserViewController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/LeftMenuViewController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/IconViewController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/OutlineViewController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/PreviewPanelManager.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/PreviewViewController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/SearchHeaderViewController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/SettingsSheet.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/SyncStatusViewController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/WelcomeViewController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/DecorativeViews.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/MainSplitView.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/PreviewWindow.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/ReloadOnResizeView.h"

#include "Keldar/Application.h"
#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/EditableDocument.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeID.h"
#include "Keldar/Server/EditingManager.h"
#include "Keldar/Server/Server.h"
#include "Keldar/Server/ServerStatus.h"
#include "Keldar/ServerModelImpl/SecurityPolicy.h"
#include "Keldar/Workflow/AppEvents.h"
#include "Keldar/Workflow/LoginStatus.h"
#include "Keldar/Workflow/NodeEvents.h"
#include "Keldar/Workflow/UserActionEvents.h"
#include "Keldar/Workflow/ViewEvents.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/Debug.h"
#include "Ostrum/iOSImpl/EventBusIOS.h"
#include "Pontrel/Managers/AlertManagerOSX.h"
#include "Pontrel/ModelExtensions/Forms/Localized.h"
#include "Pontrel/ModelExtensions/NodeItemPath.h"

#include <QtCore/QPropertyAnimation>
#include <QtGui/QAction>
#include <QtGui/QCloseEvent>
#include <QtGui/QKeySequence>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QApplication>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <functional>
#include <utility>

namespace {

// The platform's default duration of a view transition.
constexpr int kMainWindowSlideMs = 250;
constexpr int kMainWindowLeftMenuWidth = 220;
constexpr int kMainWindowFooterHeight = 30;
constexpr int kMainWindowPathBarHeight = 24;

// Turns a localization key into display text, so callers pass keys such as "osx.main.back" and not
// finished words.
QString mainWindowLocalized(const std::string& key)
{
    return QString::fromStdString(Pontrel::localized(key));
}

// A view that lays its children out through a function whenever its size
// changes (the centre pane and the placeholder place theirs by frame).
class MainWindowFramedView : public QWidget {
public:
    // The function must not be empty, because resizeEvent calls it without a check.
    explicit MainWindowFramedView(std::function<void(QWidget&)> layOut, QWidget* parent = nullptr)
        : QWidget(parent), layOut_(std::move(layOut))
    {
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // Runs only on a change of size. A child added later gets no geometry from here until the
        // next resize, so replacePlaceHolderSubview sets it by hand.
        layOut_(*this);
    }

private:
    std::function<void(QWidget&)> layOut_;
};

// Every child widget fills the view (the placeholder shows one at a time).
void fillWithChildren(QWidget& view)
{
    // Direct children only: stretching grandchildren too would overwrite the geometry that each
    // child's own layout gave them.
    for (QWidget* child : view.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        child->setGeometry(view.rect());
    }
}

// The lock button's padlock, drawn so that no icon theme is needed.
QIcon mainWindowLockIcon()
{
    QPixmap picture(32, 32);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // The colours are read from the palette when the icon is made, so a later palette change
    // doesn't repaint it.
    const QColor ink = QApplication::palette().color(QPalette::ButtonText);
    painter.setPen(QPen(ink, 3));
    // Angles count in sixteenths of a degree, so 180 * 16 is a half circle, drawn from the right
    // end over the top. The rectangle spans x 9 to 23 and y 4 to 20, so both ends of the arc lie
    // at y = 12.
    painter.drawArc(QRectF(9, 4, 14, 16), 0, 180 * 16);
    // The two legs go on from the ends of the arc at (9,12) and (23,12) down to y = 15, one unit
    // into the body, which begins at y = 14, so no gap shows.
    painter.drawLine(QPointF(9, 12), QPointF(9, 15));
    painter.drawLine(QPointF(23, 12), QPointF(23, 15));
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    painter.drawRoundedRect(QRectF(6, 14, 20, 15), 3, 3);
    // The keyhole is filled with the button's background colour, so it looks cut out of the body.
    painter.setBrush(QApplication::palette().color(QPalette::Button));
    painter.drawEllipse(QRectF(14, 18, 4, 5));
    return QIcon(picture);
}

// A box's first button.
constexpr std::int64_t kFirstButton = Pontrel::AlertManagerOSX::firstButtonResponse;
// Answers follow the order of the labels given to showBox: with {"osx.recover", "osx.forget"},
// recover gives kFirstButton and forget gives kSecondButton.
constexpr std::int64_t kSecondButton = Pontrel::AlertManagerOSX::firstButtonResponse + 1;

} // namespace

// The bus's targets: each forwards while the controller exists. The owning
// one is held by the bus until the controller unsubscribes it, the other
// by the controller alone.
class MainWindowController::Target {
public:
    // Holds the controller through a QPointer, which turns null when the controller is destroyed.
    // A target kept alive by the bus therefore never calls into a dead controller.
    explicit Target(MainWindowController* controller) : controller_(controller) {}

    void datastoreAvailable(const EventPtr& event) { call(&MainWindowController::onDatastoreAvailable, event); }
    void navigatePath(const EventPtr& event) { call(&MainWindowController::onNavigatePath, event); }
    void attemptLogin(const EventPtr& event) { call(&MainWindowController::onAttemptLogin, event); }
    void loginSuccess(const EventPtr& event) { call(&MainWindowController::onLoginSuccess, event); }
    void loginFailure(const EventPtr& event) { call(&MainWindowController::onLoginFailure, event); }
    void logout(const EventPtr& event) { call(&MainWindowController::onLogout, event); }
    void uploadFailed(const EventPtr& event) { call(&MainWindowController::onUploadFailed, event); }
    void nodeDeleted(const EventPtr& event) { call(&MainWindowController::onNodeDeleted, event); }
    void userActionStarted(const EventPtr& event) { call(&MainWindowController::onUserActionStarted, event); }
    void userActionFinished(const EventPtr& event) { call(&MainWindowController::onUserActionFinished, event); }
    void createNewLibrary(const EventPtr& event) { call(&MainWindowController::onCreateNewLibrary, event); }

private:
    void call(void (MainWindowController::*handler)(const EventPtr&), const EventPtr& event)
    {
        // An event that arrives after the controller has gone is dropped silently.
        if (controller_) {
            (controller_.data()->*handler)(event);
        }
    }
    QPointer<MainWindowController> controller_;
};

MainWindow::MainWindow(MainWindowController& controller) : controller_(controller) {}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The controller decides, and may put a question to the user first. An ignored close event
    // leaves the window open.
    if (controller_.windowShouldClose()) {
        event->accept();
    } else {
        event->ignore();
    }
}

void MainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // changeEvent also reports font, palette, language and other changes. Only a window state
    // event may be cast to QWindowStateChangeEvent below.
    if (event->type() != QEvent::WindowStateChange) {
        return;
    }
    // Minimising and maximising raise the same event, so the old and the new full-screen state are
    // compared. Going from maximised to minimised gives false and false, and neither handler runs.
    const bool was = static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowFullScreen;
    if (isFullScreen() && !was) {
        controller_.windowDidEnterFullScreen();
    } else if (!isFullScreen() && was) {
        controller_.windowDidExitFullScreen();
    }
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // The login overlay belongs to no layout, so it has to be fitted to the window by hand on each
    // resize.
    controller_.layOutLoginOverlay();
}

MainWindowController::MainWindowController() = default;

MainWindowController::~MainWindowController()
{
    // Unsubscribing comes first, so that no event is delivered to a controller whose parts are
    // being torn down below. A controller whose window was never built has no targets, hence the
    // checks.
    auto& bus = EventBusIOS::sharedInstance();
    if (owningTarget_) {
        bus.unsubscribe(owningTarget_);
    }
    if (weakTarget_) {
        bus.unsubscribe(weakTarget_);
    }
    if (loginAnimation_) {
        loginAnimation_->stop();
    }
    // Each child controller owns its view: they go before the window that
    // shows them.
    sharedPreviewController.reset();
    outlineViewController.reset();
    iconViewController.reset();
    browseViewController.reset();
    leftMenuViewController.reset();
    loginViewController.reset();
    welcomeViewController.reset();
    syncStatusViewController.reset();
    searchHeaderViewController.reset();
    settingsManager.reset();
    window_.reset();
}

MainWindow* MainWindowController::window()
{
    // The window is built on first use. buildWindow sets window_ before awakeFromNib runs, so a
    // call to window() from inside that setup returns the same window and doesn't build a second
    // one.
    if (!window_) {
        buildWindow();
        if (menuBar_) {
            // A menu bar given before the window existed is put in now, ahead of awakeFromNib,
            // which measures the window's minimum size.
            window_->setMenuBar(menuBar_);
        }
        awakeFromNib();
    }
    return window_.get();
}

void MainWindowController::setMenuBar(QMenuBar* bar)
{
    // Remembered even when there is no window yet; window() installs it once the window is built.
    menuBar_ = bar;
    if (window_ && bar) {
        window_->setMenuBar(bar);
    }
}

void MainWindowController::showWindow()
{
    MainWindow* shown = window();
    shown->show();
    shown->raise();
    shown->activateWindow();
}

void MainWindowController::setPreviewPanelManager(PreviewPanelManager* manager)
{
    previewPanelManager_ = manager;
}

// Creates the widgets and connects their signals, but no child controller. The containers for the
// left menu, footer, search header, content and login stay empty until awakeFromNib and the
// switching code fill them.
void MainWindowController::buildWindow()
{
    window_ = std::make_unique<MainWindow>(*this);
    window_->setObjectName(QStringLiteral("MainWindow"));
    // Unlike the tooltips, the title is set as the bare key; awakeFromNib passes the window to
    // localizeWindow afterwards.
    window_->setWindowTitle(QStringLiteral("osx.main.title"));
    // The minimum comes from the content, once it is built (awakeFromNib).
    window_->resize(1024, 700);
    QStyle* style = window_->style();

    auto* bar = new QToolBar(window_.get());
    bar->setObjectName(QStringLiteral("MainToolBar"));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setIconSize(QSize(20, 20));
    // Disables the toolbar's own show and hide action, so the user can't switch the bar off from a
    // context menu. Its visibility follows the sign-in state.
    bar->toggleViewAction()->setEnabled(false);
    window_->addToolBar(Qt::TopToolBarArea, bar);
    toolBar = bar;

    const auto toolButton = [&](QStyle::StandardPixmap icon, const std::string& tip, bool checkable) {
        auto* button = new QToolButton(bar);
        button->setIcon(style->standardIcon(icon));
        button->setToolTip(mainWindowLocalized(tip));
        button->setCheckable(checkable);
        button->setAutoRaise(true);
        return button;
    };
    forwardBackSegment = new QButtonGroup(window_.get());
    // These buttons are pressed, not checked, so the group serves only to give them ids. The ids 0
    // and 1 are the segments that fwdBack understands.
    forwardBackSegment->setExclusive(false);
    forwardBackSegment->addButton(toolButton(QStyle::SP_ArrowBack, "osx.main.back", false), 0);
    forwardBackSegment->addButton(toolButton(QStyle::SP_ArrowForward, "osx.main.forward", false), 1);
    for (QAbstractButton* button : forwardBackSegment->buttons()) {
        bar->addWidget(button);
    }
    QObject::connect(forwardBackSegment, &QButtonGroup::idClicked, this, [this](int id) { fwdBack(id); });
    // The desktop's history keys (Alt+Left, Alt+Right) do what the buttons do.
    for (const auto& [key, segment] : {std::pair{QKeySequence::Back, 0}, std::pair{QKeySequence::Forward, 1}}) {
        auto* history = new QAction(window_.get());
        // Takes every key sequence the platform binds to this standard action, not just the first
        // one.
        history->setShortcuts(key);
        history->setShortcutContext(Qt::WindowShortcut);
        QObject::connect(history, &QAction::triggered, this, [this, segment] { fwdBack(segment); });
        window_->addAction(history);
    }
    bar->addSeparator();

    viewTypeSegment = new QButtonGroup(window_.get());
    // Exactly one view type is checked at a time, and its id (0 for columns, 1 for outline)
    // selects the controller in changeViewControllerOrClear.
    viewTypeSegment->setExclusive(true);
    viewTypeSegment->addButton(toolButton(QStyle::SP_FileDialogListView, "osx.main.columns", true), 0);
    viewTypeSegment->addButton(toolButton(QStyle::SP_FileDialogDetailedView, "osx.main.outline", true), 1);
    // Checked from the start, so that checkedId() names a view when the first node is opened,
    // before the user has clicked either button.
    viewTypeSegment->button(0)->setChecked(true);
    for (QAbstractButton* button : viewTypeSegment->buttons()) {
        // Stays disabled until nodeSelected receives a path that differs from the current one.
        button->setEnabled(false);
        bar->addWidget(button);
    }
    QObject::connect(viewTypeSegment, &QButtonGroup::idClicked, this, [this](int) { viewTypeSelector(); });

    auto* spring = new QWidget(bar);
    // An empty expanding widget takes up the spare width and pushes the search field and the lock
    // button to the right edge.
    spring->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(spring);

    searchField = new QLineEdit(bar);
    searchField->setObjectName(QStringLiteral("MainSearchField"));
    searchField->setPlaceholderText(mainWindowLocalized("osx.main.search"));
    searchField->setClearButtonEnabled(true);
    searchField->setFixedWidth(240);
    bar->addWidget(searchField);
    QObject::connect(searchField, &QLineEdit::returnPressed, this, [this] { searchSelected(); });

    lockButton = new QToolButton(bar);
    lockButton->setObjectName(QStringLiteral("MainLockButton"));
    lockButton->setIcon(mainWindowLockIcon());
    lockButton->setToolTip(mainWindowLocalized("osx.main.lock"));
    lockButton->setAutoRaise(true);
    // A toolbar controls the visibility of its widgets through their actions, so the action is
    // kept and setSignedInPartsVisible hides that, not the button itself.
    lockAction_ = bar->addWidget(lockButton);
    QObject::connect(lockButton, &QToolButton::clicked, this, [this] { lockTheApp(); });

    auto* central = new QWidget(window_.get());
    auto* rows = new QVBoxLayout(central);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    // Stretch 1 gives all spare height to the body; the path bar and footer below it have fixed
    // heights.
    rows->addLayout(body, 1);

    // The window's pattern shows below the left menu's last row.
    leftMenuView = new MainWindowColorBackground(central);
    leftMenuView->setObjectName(QStringLiteral("LeftMenuPane"));
    leftMenuView->setFixedWidth(kMainWindowLeftMenuWidth);
    body->addWidget(leftMenuView);

    splitView = new MainSplitView(central);
    body->addWidget(splitView, 1);

    centrePane = new MainWindowFramedView([this](QWidget& pane) {
        if (auto* backdrop = pane.findChild<QWidget*>(QStringLiteral("ContentBackdrop"), Qt::FindDirectChildrenOnly)) {
            backdrop->setGeometry(pane.rect());
        }
        // Repeats the current split between search header and content for the new size, without
        // animation, so that the panes follow the resize directly.
        setSearchBarVisible(searchBarVisible_, false);
    });
    centrePane->setObjectName(QStringLiteral("CentrePane"));
    // First of the pane's children, so beneath the header and the content.
    (new QVBrowserBackground(centrePane))->setObjectName(QStringLiteral("ContentBackdrop"));
    searchHeaderView = new SearchHeaderView(centrePane);
    searchHeaderView->setObjectName(QStringLiteral("SearchHeaderContainer"));
    placeHolderView = new MainWindowFramedView(fillWithChildren, centrePane);
    placeHolderView->setObjectName(QStringLiteral("ContentPlaceholder"));

    previewHolder = new ReloadOnResizeView;
    previewHolder->setObjectName(QStringLiteral("PreviewHolder"));
    auto* previewRows = new QVBoxLayout(previewHolder);
    previewRows->setContentsMargins(0, 0, 0, 0);
    previewScrollView = new QScrollArea(previewHolder);
    previewScrollView->setFrameShape(QFrame::NoFrame);
    // The scroll area leaves the size of the previewed widget alone and scrolls over it, rather
    // than squeezing it to fit.
    previewScrollView->setWidgetResizable(false);
    previewRows->addWidget(previewScrollView);
    splitView->setPanes(centrePane, previewHolder);

    pathBar = new ITPathbar(central);
    pathBar->setObjectName(QStringLiteral("PathBar"));
    pathBar->setFixedHeight(kMainWindowPathBarHeight);
    // The component is the index of the clicked entry in the path bar, where 0 is home.
    pathBar->setOnClick([this](int component) { pathButtonClicked(component); });
    rows->addWidget(pathBar);

    footerView = new QWidget(central);
    footerView->setObjectName(QStringLiteral("Footer"));
    footerView->setFixedHeight(kMainWindowFooterHeight);
    rows->addWidget(footerView);
    window_->setCentralWidget(central);

    // Over everything, the toolbar included: raised again whenever shown.
    loginView = new QWidget(window_.get());
    loginView->setObjectName(QStringLiteral("LoginOverlay"));
}

// Finishes the window after buildWindow: creates the child controllers, puts their views into the
// containers, subscribes to events and leaves the login screen in front of an empty welcome page.
// The order matters, since the sizes are measured while the signed-in parts still count in the
// layouts.
void MainWindowController::awakeFromNib()
{
    LocalizationUtil::localizeWindow(window_.get());

    outlineViewController = std::make_unique<OutlineViewController>();
    iconViewController = std::make_unique<IconViewController>();
    browseViewController = std::make_unique<BrowserViewController>();
    leftMenuViewController = std::make_unique<LeftMenuViewController>();
    loginViewController = std::make_unique<LoginViewController>();
    welcomeViewController = std::make_unique<WelcomeViewController>();
    syncStatusViewController = std::make_unique<SyncStatusViewController>();
    searchHeaderViewController = std::make_unique<SearchHeaderViewController>();
    loginViewController->setHost(this);

    previousPaths.reserve(100);
    forwardPaths.reserve(100);

    // Gives the container a layout without margins that holds the one view, so the view follows
    // the container's size from then on.
    const auto fillWith = [](QWidget* container, QWidget* view) {
        auto* layout = new QVBoxLayout(container);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
    };
    fillWith(leftMenuView, leftMenuViewController->view());
    fillWith(footerView, syncStatusViewController->view());
    fillWith(searchHeaderView, searchHeaderViewController->view());
    setMinimumSizesFromContent();

    subscribe();

    const auto app = getApp();
    const ServerPtr server = app ? app->getServer() : ServerPtr();
    // The store may have become available before subscribe() ran, and then its event was missed,
    // so the handler is called directly. It ignores its argument, so an empty event will do, and
    // its own flag stops a second setup if the event arrives as well.
    if (server && server->isDataStoreAvailable()) {
        onDatastoreAvailable(EventPtr());
    }

    leftMenuViewController->setNavigate(this);
    browseViewController->setNavigate(this);
    outlineViewController->setNavigate(this);

    showLoginScreenAnimated(false);
    searchHeaderViewController->setNavigate(this);
    setSearchBarVisible(false, false);

    // The frames as the window's size gives them, before the divider is put.
    window_->ensurePolished();
    // Forces the layout to assign sizes now. Otherwise splitView->width(), which
    // placeInitialDivider reads, wouldn't yet reflect the window's size.
    if (QLayout* layout = window_->layout()) {
        layout->activate();
    }
    placeInitialDivider();
    changeViewControllerOrClear(true);
}

// The centre pane shows the welcome screen, the browser or the outline, none
// of them laid out by the pane: it is at least as large as the largest of
// their minimums. The window is then as small as its parts let it be, with
// every toolbar control in sight and the login screen whole. Measured before
// the login screen hides the signed-in parts: layouts leave hidden widgets
// out.
void MainWindowController::setMinimumSizesFromContent()
{
    // Starts from the least pane width and no height; each view can only enlarge it.
    QSize centre(MainSplitView::MinimumPaneWidth, 0);
    for (QWidget* view : {welcomeViewController->view(), browseViewController->view(), outlineViewController->view()}) {
        // The larger value is taken for width and height separately, from both the explicit
        // minimum and the hint. A minimum of 300 by 200 with a hint of 500 by 150 asks for 500 by
        // 200.
        centre = centre.expandedTo(view->minimumSize().expandedTo(view->minimumSizeHint()));
    }
    splitView->setPaneMinimumWidth(0, centre.width());
    splitView->setPaneMinimumWidth(1, kPreviewSideWidth);
    centrePane->setMinimumHeight(centre.height());
    // The new pane minimums must pass through the layouts before minimumSizeHint() is read below.
    if (QLayout* layout = window_->layout()) {
        layout->activate();
    }
    QSize least = window_->minimumSizeHint();
    // A toolbar's own minimum lets buttons move into an overflow menu. Using its preferred width
    // keeps them all on the bar.
    least.setWidth(std::max(least.width(), toolBar->sizeHint().width()));
    QWidget* login = loginViewController->view();
    window_->setMinimumSize(least.expandedTo(login->minimumSize().expandedTo(login->minimumSizeHint())));
}

// Needs a split view that already has its width, so awakeFromNib activates the layout first. If
// the width doesn't exceed the preview's share, the sizes stay as they are.
void MainWindowController::placeInitialDivider()
{
    const int width = splitView->width();
    const int position = width - kPreviewSideWidth;
    if (position > 0) {
        // The preview side keeps kPreviewSideWidth, the divider just before.
        const int handle = splitView->handleWidth();
        // The two sizes and the handle add up to the full width. With a width of 1000, a handle of
        // 5 and a preview side of, say, 300, position is 700 and the sizes are 695 and 300.
        splitView->setSizes({position - handle, kPreviewSideWidth});
    }
}

void MainWindowController::subscribe()
{
    auto& bus = EventBusIOS::sharedInstance();
    // Both targets are kept in members because the destructor needs the same pointers to
    // unsubscribe.
    owningTarget_ = boost::make_shared<Target>(this);
    weakTarget_ = boost::make_shared<Target>(this);
    const auto owning = [&](const std::type_info& type, void (Target::*handler)(const EventPtr&)) {
        bus.subscribe(type, owningTarget_, handler, false, true);
    };
    const auto nonOwning = [&](const std::type_info& type, void (Target::*handler)(const EventPtr&)) {
        bus.subscribe(type, weakTarget_, handler, true, true);
    };
    owning(typeid(ServerStatus::DataStoreAvailable), &Target::datastoreAvailable);
    owning(typeid(AppEvents::NavigatePath), &Target::navigatePath);
    // The only event that goes to the target the bus doesn't hold.
    nonOwning(typeid(LoginStatus::AttemptLogin), &Target::attemptLogin);
    owning(typeid(LoginStatus::LoginSuccess), &Target::loginSuccess);
    owning(typeid(LoginStatus::LoginFailure), &Target::loginFailure);
    owning(typeid(AppEvents::Logout), &Target::logout);
    owning(typeid(AppEvents::UploadFailed), &Target::uploadFailed);
    owning(typeid(NodeEvents::NodeDeleted), &Target::nodeDeleted);
    owning(typeid(UserActionEvents::UserActionStarted), &Target::userActionStarted);
    owning(typeid(UserActionEvents::UserActionFinished), &Target::userActionFinished);
    owning(typeid(ViewEvents::CreateNewLibrary), &Target::createNewLibrary);
}

// Content switching.

void MainWindowController::replacePlaceHolderSubview(QWidget* view)
{
    // Resets the content to the whole pane, so any room for the search header has to be made after
    // this call.
    placeHolderView->setGeometry(centrePane->rect());
    // At most one view sits in the placeholder at a time, so taking out the first child empties
    // it.
    const QList<QWidget*> shown = placeHolderView->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    if (!shown.isEmpty()) {
        // The view belongs to its controller: only taken out.
        shown.first()->setParent(nullptr);
    }
    view->setParent(placeHolderView);
    view->setGeometry(placeHolderView->rect());
    // Qt hides a widget when its parent changes, so without this call the new view would stay
    // invisible. Its geometry is set just before, as adding a child triggers no resize.
    view->show();
}

// With clear set, goes to the welcome screen and resets search text, path bar, preview and search
// header, but leaves the history lists alone; a caller that wants them empty clears them itself.
// Otherwise shows the controller of the checked view type.
void MainWindowController::changeViewControllerOrClear(bool clear)
{
    if (clear) {
        replacePlaceHolderSubview(welcomeViewController->view());
        searchField->clear();
        updatePathBarWithPath(nullptr);
        previewItem(nullptr);
        currentViewController = nullptr;
        setSearchBarVisible(false, true);
        return;
    }
    Pontrel::NodeItemPathViewController* target = nullptr;
    switch (viewTypeSegment->checkedId()) {
    case 0:
        target = browseViewController.get();
        break;
    case 1:
        target = outlineViewController.get();
        break;
    default:
        break;
    }
    // Nothing is swapped when no type is checked or the wanted view is already showing, so calling
    // this repeatedly does no harm.
    if (!target || target == currentViewController) {
        return;
    }
    replacePlaceHolderSubview(target->view());
    currentViewController = target;
    if (!previousPaths.empty()) {
        // A view that has just been put in hasn't followed the navigation, so it is brought to the
        // last recorded path.
        target->select(previousPaths.back());
    }
}

void MainWindowController::viewTypeSelector()
{
    // With no current controller the welcome screen is showing, and a click on a view type keeps
    // it there.
    changeViewControllerOrClear(currentViewController == nullptr);
}

// Full screen.

void MainWindowController::windowWillEnterFullScreen()
{
    // The left menu is hidden exactly when setSignedInPartsVisible hid it, so it stands for the
    // sign-in state. isHidden() reads that explicit setting, whereas isVisible() would also be
    // false while the window itself isn't shown.
    toolBar->setVisible(!leftMenuView->isHidden());
}

void MainWindowController::windowDidEnterFullScreen()
{
    toolBar->setVisible(!leftMenuView->isHidden());
}

void MainWindowController::windowDidExitFullScreen()
{
    toolBar->setVisible(!leftMenuView->isHidden());
}

// Queries.

MainWindowController::ItemPtr MainWindowController::rightViewRoot() const
{
    // The last entry of previousPaths is the current place. The code that adds to the history here
    // pushes only non-null paths, so back() can be used without a check once the list isn't empty.
    return previousPaths.empty() ? ItemPtr() : previousPaths.back()->firstItem();
}

MainWindowController::ItemPtr MainWindowController::currentSelectedNode() const
{
    return previousPaths.empty() ? ItemPtr() : previousPaths.back()->lastItem();
}

std::vector<MainWindowController::ItemPtr> MainWindowController::currentSelectedNodes() const
{
    return currentViewController ? currentViewController->selectedNodes() : std::vector<ItemPtr>();
}

bool MainWindowController::isAtLoggedInState() const
{
    // Goes by whether the login view is in the overlay. While the overlay is still sliding away
    // the view has its parent, so the answer stays false until the slide ends.
    return loginViewController && loginViewController->view()->parentWidget() == nullptr;
}

bool MainWindowController::isShowingHomeScreen() const
{
    return welcomeViewController && placeHolderView
           && welcomeViewController->view()->parentWidget() == placeHolderView.data();
}

std::shared_ptr<Pontrel::AlertManagerOSX> MainWindowController::alertManager() const
{
    return Pontrel::AlertManager::instance();
}

// Navigation and search.

void MainWindowController::nodeSelected(const PathPtr& path)
{
    // Leaving the welcome screen comes before the checks below, so even a null path or the current
    // one brings the browser or outline back.
    if (welcomeViewController->view()->parentWidget()) {
        welcomeViewController->view()->setParent(nullptr);
        currentViewController = nullptr;
        changeViewControllerOrClear(false);
    }
    // Selecting the place already shown adds no second entry to the history.
    if (!path || (!previousPaths.empty() && previousPaths.back()->equals(path))) {
        return;
    }
    for (QAbstractButton* button : viewTypeSegment->buttons()) {
        button->setEnabled(true);
    }
    const ItemPtr item = path->lastItem();
    // Menu nodes and menu roots are headers, not places.
    if (!item || item->showsInMenu()) {
        return;
    }
    // Runs before the path is recorded, so during this call previousPaths.back() is still the
    // place being left.
    updateMainControls(path);
    const ItemPtr selected = currentSelectedNode();
    // Entries are compared by their last item: arriving at the same node by another path refreshes
    // the controls but adds no entry.
    if (previousPaths.empty() || !selected || !selected->equals(item)) {
        previousPaths.push_back(path);
    }
    notifySelectionChanged();
}

// Brings all parts of the window in line with a path without touching the history, which its
// callers manage. A null path leaves just home in the path bar, closes the search header and
// passes null to the current view.
void MainWindowController::updateMainControls(const PathPtr& path)
{
    if (path) {
        if (const ItemPtr last = path->lastItem()) {
            last->wasViewed();
            if (shouldShowPreview) {
                previewItem(last);
            }
        }
    }
    updatePathBarWithPath(path);
    updateSearchHeaderWithPath(path);
    if (!currentViewController) {
        changeViewControllerOrClear(false);
    }
    if (currentViewController) {
        // Must come last. The calls above may bring in a new view, which first selects the end of
        // the history, and that may still be the previous place.
        currentViewController->select(path);
    }
}

void MainWindowController::goBack()
{
    if (previousPaths.empty()) {
        return;
    }
    // The current place moves to the forward list and the one before it is shown. From [A, B] with
    // nothing ahead, going back leaves [A] with B ahead, and goForward restores [A, B].
    forwardPaths.push_back(previousPaths.back());
    previousPaths.pop_back();
    updateMainControls(previousPaths.empty() ? nullptr : previousPaths.back());
    notifySelectionChanged();
}

void MainWindowController::goForward()
{
    if (forwardPaths.empty()) {
        return;
    }
    const PathPtr path = forwardPaths.back();
    forwardPaths.pop_back();
    // The path is left out when it already ends the history, so going forward can't put the same
    // place there twice in a row.
    if (previousPaths.empty() || !previousPaths.back()->equals(path)) {
        previousPaths.push_back(path);
    }
    updateMainControls(path);
    notifySelectionChanged();
}

void MainWindowController::fwdBack(int segment)
{
    if (segment == 0) {
        goBack();
    } else if (segment == 1) {
        goForward();
    }
}

void MainWindowController::pathButtonClicked(int component)
{
    if (!pathBar || component < 0) {
        return;
    }
    const ItemPtr item = pathBar->itemAt(component);
    if (component >= pathBar->pathSize()) {
        return;
    }
    // Only the home entry carries no item, so a click on it leads to the welcome screen.
    if (!item) {
        changeViewControllerOrClear(true);
        return;
    }
    nodeSelected(item->pathFromAncestor(rightViewRoot()));
}

void MainWindowController::updatePathBarWithPath(const PathPtr& path)
{
    if (!pathBar) {
        return;
    }
    pathBar->clear();
    // Home is always component 0, and the items of the path follow it. A path of three items
    // therefore gives components 0 to 3.
    pathBar->addItemWithTitle(mainWindowLocalized("osx.main.home"), nullptr);
    if (!path) {
        return;
    }
    for (const ItemPtr& item : path->nodeItems()) {
        // A null item would be taken for home by pathButtonClicked, so it is left out.
        if (item) {
            pathBar->addItemWithTitle(QString::fromStdString(item->name()), item);
        }
    }
}

void MainWindowController::onNavigatePath(const EventPtr& event)
{
    const auto navigate = boost::dynamic_pointer_cast<AppEvents::NavigatePath>(event);
    if (!navigate) {
        return;
    }
    const auto ids = navigate->getPath();
    if (ids.empty()) {
        return;
    }
    std::vector<ItemPtr> items;
    ItemPtr parent;
    for (const NodeIDPtr& id : ids) {
        // The ids run from the root downwards, and each item gets the one before it as its parent.
        ItemPtr item = NodeItemCore2::createWithPtr(id, parent);
        // One id that yields no item abandons the whole navigation, before anything in the window
        // has changed.
        if (!item) {
            return;
        }
        // The child list is made before the views ask for it.
        item->children();
        items.push_back(item);
        parent = item;
    }
    const PathPtr path = Pontrel::NodeItemPath::allocWithNodeItems(items);
    browseViewController->loadColumnZero();
    nodeSelected(path);
    QPointer<MainWindowController> self(this);
    // The selection is repeated in all three views on a later turn of the event loop, after
    // nodeSelected has finished; that call selects only in the current view. The controller may be
    // gone by then, hence the guarded pointer.
    QMetaObject::invokeMethod(
        this,
        [self, path] {
            if (!self) {
                return;
            }
            // An exception must not leave a handler run by Qt's event loop, so it is logged here.
            try {
                self->leftMenuViewController->select(path);
                self->browseViewController->select(path);
                self->outlineViewController->select(path);
            } catch (...) {
                ZYR_LOG_EXCEPTION("MainWindowsController", "Uncaught Exception selecting NodeIndexPath");
            }
        },
        Qt::QueuedConnection);
}

void MainWindowController::updateSearchHeaderWithPath(const PathPtr& path)
{
    const ItemPtr first = path ? path->firstItem() : ItemPtr();
    searchHeaderViewController->setRootNode(first);
    const auto app = getApp();
    if (app && app->hasCurrentServerConfig()) {
        if (const ServerPtr server = app->getServer()) {
            // Without a server configuration, a server or a policy, the header keeps its earlier
            // browse setting.
            if (const SecurityPolicyConstPtr policy = server->getSecurityPolicy()) {
                searchHeaderViewController->setAllowBrowse(policy->getAllowServerBrowse());
            }
        }
    }
    if (first && first->isSearch()) {
        // Comes before the header is shown, because putting in a view resets the placeholder to
        // the whole pane and would cover the header's room.
        changeViewControllerOrClear(false);
        setSearchBarVisible(true, true);
    } else {
        setSearchBarVisible(false, true);
    }
}

void MainWindowController::setSearchBarVisible(bool visible, bool animated)
{
    // Remembered so that a later resize of the centre pane can repeat the same layout.
    searchBarVisible_ = visible;
    // A hidden header has height 0, and the content then starts at the top and takes the whole
    // pane. When visible, the content starts at kSearchHeaderHeight and loses just that much
    // height.
    const int height = visible ? kSearchHeaderHeight : 0;
    const QRect pane = centrePane->rect();
    const QRect header(0, 0, pane.width(), height);
    const QRect content(0, height, pane.width(), pane.height() - height);
    // In a window that isn't on screen the frames are set at once, since nobody would see the
    // movement.
    if (!animated || !window_->isVisible()) {
        searchHeaderView->setGeometry(header);
        placeHolderView->setGeometry(content);
        return;
    }
    for (const auto& [view, frame] : {std::pair<QWidget*, QRect>(searchHeaderView, header),
                                      std::pair<QWidget*, QRect>(placeHolderView, content)}) {
        auto* move = new QPropertyAnimation(view, "geometry", view);
        move->setDuration(kMainWindowSlideMs);
        // No start value is set, so the movement begins at the geometry the view has at that
        // moment.
        move->setEndValue(frame);
        move->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

void MainWindowController::exitSearch()
{
    // The text belongs to the search being left.
    searchField->clear();
    // Works on a copy, so the history keeps its search entries. With a library followed by two
    // searches, both searches are passed over and the library's path is shown.
    std::vector<PathPtr> copy = previousPaths;
    while (!copy.empty() && copy.back()->firstItem() && copy.back()->firstItem()->isSearch()) {
        copy.pop_back();
    }
    // When the history holds nothing but searches there is no earlier place to show, so the
    // welcome screen appears.
    if (copy.empty()) {
        changeViewControllerOrClear(true);
    } else {
        updateMainControls(copy.back());
    }
}

void MainWindowController::searchSelected()
{
    const std::string text = searchField->text().toStdString();
    if (text.empty()) {
        return;
    }
    // A new search started from a search result keeps that search's context, so it covers the same
    // ground and doesn't search inside the results. From any other node the context comes from the
    // current path.
    const ItemPtr node = currentSelectedNode();
    ItemPtr result;
    if (node && node->isContextSearch()) {
        const ItemPtr context = node->context();
        // A context search without a context gives no result, and the window stays as it is.
        result = context ? context->search(text) : ItemPtr();
    } else if (node && node->isGlobalSearch()) {
        result = Pontrel::NodeItem::searchGlobal(text, node->context());
    } else {
        result = Pontrel::NodeItem::searchGlobal(text,
                                                 determineSearchContext(previousPaths.empty() ? nullptr
                                                                                              : previousPaths.back()));
    }
    if (result) {
        // The result becomes a path of its own with a single item, so it is also the first item,
        // which updateSearchHeaderWithPath tests to show the header.
        nodeSelected(Pontrel::NodeItemPath::allocWithNodeItem(result));
    }
}

// Finds the nearest library or folder to search in. For library/folder/file the file is passed
// over and the folder returned; a null path or any other kind of node gives null, meaning no
// context.
MainWindowController::ItemPtr MainWindowController::determineSearchContext(const PathPtr& path)
{
    const ItemPtr item = path ? path->lastItem() : ItemPtr();
    if (!item) {
        return nullptr;
    }
    if (item->isLibrary() || item->isFolder()) {
        return item;
    }
    if (item->isFile()) {
        return determineSearchContext(path->parentPath());
    }
    return nullptr;
}

void MainWindowController::onNodeDeleted(const EventPtr& event)
{
    const auto deleted = boost::dynamic_pointer_cast<NodeEvents::NodeDeleted>(event);
    const NodeIDPtr id = deleted ? deleted->getID() : NodeIDPtr();
    if (!id) {
        return;
    }
    if (const ItemPtr selected = currentSelectedNode()) {
        const NodeIDPtr selectedId = NodeItemCore2::nodeIDPtr(*selected);
        if (selectedId && selectedId->equals(id)) {
            // The place shown no longer exists, so the window moves to the one before it.
            goBack();
        }
    }
    // Checked after the step back, because the place now current may still lie inside the deleted
    // library. If it does, the welcome screen is shown and both lists are emptied, as Back and
    // Forward could otherwise lead into that library.
    if (id->isLibrary() && !previousPaths.empty()) {
        const ItemPtr root = previousPaths.back()->firstItem();
        const NodeIDPtr rootId = root ? NodeItemCore2::nodeIDPtr(*root) : NodeIDPtr();
        if (rootId && rootId->equals(id)) {
            changeViewControllerOrClear(true);
            previousPaths.clear();
            forwardPaths.clear();
            notifySelectionChanged();
        }
    }
}

// Sign-in, recovery, logout and lock.

void MainWindowController::onDatastoreAvailable(const EventPtr&)
{
    // exchange sets the flag and returns its old value in one step, so only the first call after a
    // sign-in does the setup. onLogout clears it for the next one.
    if (dataStoreInitialised.exchange(true)) {
        return;
    }
    leftMenuViewController->setupDatasource();
    browseViewController->setupDatasource();
    outlineViewController->setupDatasource();
    recoverDocuments();
}

// Goes through the edited copies that are no longer attached and asks about each one still
// writable, whether to recover or forget it. Copies whose node is missing or not known to be
// writable are cleaned up without a question.
void MainWindowController::recoverDocuments()
{
    const auto app = getApp();
    const DataStorePtr store = app ? app->getDataStore() : DataStorePtr();
    if (!store) {
        ZYR_WARN("MainWindowsViewController", "{0}", "Unable to recover documents because datastore is not available");
        return;
    }
    const boost::shared_ptr<EditingManager> editing = store->getEditingManager();
    if (!editing) {
        ZYR_WARN("MainWindowViewController", "{0}",
                 "Unable to recover documents because EditingManager is not available");
        return;
    }
    std::vector<NodePtr> reopen;
    for (const boost::shared_ptr<EditableDocument>& document : editing->getUnattachedDocuments()) {
        if (!document) {
            continue;
        }
        const NodeIDPtr id = document->getNodeID();
        const NodePtr node = id ? id->getNode() : NodePtr();
        // getWritable is asked only when the value is defined; an undefined one counts as not
        // writable.
        if (!node || !node->isWritableDefined() || !node->getWritable(false)) {
            if (id) {
                editing->cleanupDocument(id);
            }
            continue;
        }
        const QString prompt = mainWindowLocalized("kvq.reattach.prompt").arg(QString::fromStdString(node->getTitle()));
        const std::int64_t answer = showBox("kvq.reattach.title", prompt, {"osx.recover", "osx.forget"});
        if (answer == kFirstButton) {
            // A node that counts as a static bundle isn't reattached, but it is still opened again
            // below.
            if (!NodeItemCore2::isBundleStatic(node)) {
                document->reattachDocument();
            }
            reopen.push_back(node);
        } else if (answer == kSecondButton) {
            editing->cleanupDocument(id);
        }
        // Without a pressed button the copy stays, offered at the next sign-in.
    }
    // Opened only after the last question has been answered, not between two boxes.
    for (const NodePtr& node : reopen) {
        if (const auto item = NodeItemCore2::createWithPtr(node->getIDPtr(), nullptr)) {
            NodeItemOSX::openExternally(*item);
        }
    }
}

// Shows a modal box and returns the pressed button. The title and the buttons are passed as keys,
// while the text must already be localized, since callers fill in names or counts first.
std::int64_t MainWindowController::showBox(const std::string& titleKey, const QString& text,
                                           const std::vector<std::string>& buttons)
{
    const auto alerts = alertManager();
    if (!alerts) {
        // Without an alert manager the answer equals a box closed without a button, so callers
        // that require a pressed "continue" do nothing.
        return Pontrel::AlertManagerOSX::closedWithoutButton;
    }
    return alerts->showModalAlert(Pontrel::localized(titleKey), text.toStdString(), buttons);
}

QPropertyAnimation* MainWindowController::slideDownAnimation()
{
    QWidget* view = loginViewController->view();
    auto* slide = new QPropertyAnimation(view, "pos", view);
    slide->setDuration(kMainWindowSlideMs);
    slide->setEasingCurve(QEasingCurve::OutCubic);
    // Starts one overlay height above its place, just out of sight, and ends at the top left
    // corner. The animation is a child of the view it moves, so it can't outlive it.
    slide->setStartValue(QPoint(0, -loginView->height()));
    slide->setEndValue(QPoint(0, 0));
    return slide;
}

QPropertyAnimation* MainWindowController::slideUpAnimation()
{
    QWidget* view = loginViewController->view();
    auto* slide = new QPropertyAnimation(view, "pos", view);
    slide->setDuration(kMainWindowSlideMs);
    slide->setEasingCurve(QEasingCurve::InCubic);
    slide->setStartValue(QPoint(0, 0));
    // The height is read when the slide is created; a resize during the slide doesn't change its
    // end point.
    slide->setEndValue(QPoint(0, -loginView->height()));
    return slide;
}

void MainWindowController::layOutLoginOverlay()
{
    // Resize events may arrive before buildWindow has made the overlay.
    if (!loginView) {
        return;
    }
    loginView->setGeometry(window_->rect());
    // While a slide runs it owns the view's position, so only the overlay is resized. The end
    // handler of the slide down calls this again to catch up with a resize in between.
    if (loginViewController && !loginAnimation_) {
        QWidget* view = loginViewController->view();
        if (view->parentWidget() == loginView.data()) {
            view->setGeometry(loginView->rect());
        }
    }
}

void MainWindowController::stopLoginAnimation()
{
    if (loginAnimation_) {
        // Its end handler must not run for a slide that was overtaken.
        QObject::disconnect(loginAnimation_, nullptr, this, nullptr);
        loginAnimation_->stop();
        // The slide was started with DeleteWhenStopped, so stopping it also gives it up for
        // deletion and the pointer must be dropped.
        loginAnimation_ = nullptr;
    }
}

// Puts the login screen over the whole window and then hides the parts behind it. May be called at
// any time, even while the screen is sliding away, because a running slide is stopped first.
void MainWindowController::showLoginScreenAnimated(bool animated)
{
    stopLoginAnimation();
    QWidget* view = loginViewController->view();
    // Undoes the setting hideLoginScreenAnimated made; without this a second sign-in screen would
    // let clicks through.
    loginView->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    loginView->setGeometry(window_->rect());
    loginView->show();
    loginView->raise();
    view->setParent(loginView);
    view->setGeometry(loginView->rect());
    loginViewController->resetLoginScreen();
    if (animated) {
        loginAnimation_ = slideDownAnimation();
        QObject::connect(loginAnimation_, &QAbstractAnimation::finished, this, [this] {
            loginAnimation_ = nullptr;
            layOutLoginOverlay();
        });
        // Placed above the overlay before it is shown, so the screen doesn't flash in its final
        // place first.
        view->move(0, -loginView->height());
        loginAnimation_->start(QAbstractAnimation::DeleteWhenStopped);
    }
    // Needed because the change of parent above hid the view.
    view->show();
    setSignedInPartsVisible(false);
}

// Shows the signed-in parts at once and takes the login view out when the slide ends, or
// immediately without animation. Only that removal makes isAtLoggedInState true.
void MainWindowController::hideLoginScreenAnimated(bool animated)
{
    stopLoginAnimation();
    setSignedInPartsVisible(true);
    // While the screen slides away the window beneath is the user's: a
    // click there (the search field's) reaches it, and no key typed next
    // goes to a login field on its way out.
    loginView->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    if (QWidget* focused = QApplication::focusWidget(); focused && loginView->isAncestorOf(focused)) {
        focused->clearFocus();
    }
    // Taken out but not deleted, as the view belongs to loginViewController and is used again at
    // the next sign-in.
    const auto remove = [this] {
        loginViewController->view()->setParent(nullptr);
        loginView->hide();
    };
    if (!animated || !window_->isVisible()) {
        remove();
        return;
    }
    loginAnimation_ = slideUpAnimation();
    QObject::connect(loginAnimation_, &QAbstractAnimation::finished, this, [this, remove] {
        loginAnimation_ = nullptr;
        remove();
    });
    loginAnimation_->start(QAbstractAnimation::DeleteWhenStopped);
}

void MainWindowController::setSignedInPartsVisible(bool visible)
{
    toolBar->setVisible(visible);
    // The full-screen handlers read this pane's hidden state to decide about the toolbar, so the
    // two must change together.
    leftMenuView->setVisible(visible);
    splitView->setVisible(visible);
    lockAction_->setVisible(visible);
    footerView->setVisible(visible);
    pathBar->setVisible(visible);
}

void MainWindowController::onAttemptLogin(const EventPtr&)
{
    loginViewController->attemptLogin();
}

void MainWindowController::onLoginSuccess(const EventPtr&)
{
    hideLoginScreenAnimated(true);
    welcomeViewController->setServerName();
}

void MainWindowController::onLoginFailure(const EventPtr& event)
{
    showLoginScreenAnimated(false);
    const auto failure = boost::dynamic_pointer_cast<LoginStatus::LoginFailure>(event);
    // Comes after the login screen is shown, because that resets the screen and would be too late
    // to follow the error text. An event of another type gives an empty message.
    loginViewController->showError(failure ? failure->getMessage() : std::string());
}

void MainWindowController::onLogout(const EventPtr&)
{
    // Lets the next DataStoreAvailable event set up the data sources again after a new sign-in.
    dataStoreInitialised = false;
    changeViewControllerOrClear(true);
    showLoginScreenAnimated(true);
    if (previewPanelManager_) {
        if (PreviewWindow* panel = previewPanelManager_->previewPanel()) {
            panel->close();
        }
    }
    // Each view loses its data source before it is reloaded, so that the reload finds nothing of
    // the old session to show.
    leftMenuViewController->setDatasource(nullptr);
    leftMenuViewController->reloadOutlineView();
    outlineViewController->setDatasource(nullptr);
    outlineViewController->reloadFromRoot();
    browseViewController->setDatasource(nullptr);
    browseViewController->reloadFromRoot();
    libraryManager.reset();
}

// Returns how many documents are being edited, and hands out their manager if the caller wants it.
// With no available data store the result is 0 and *manager is left untouched; a positive count
// therefore always comes with a non-null manager.
int MainWindowController::documentsBeingEdited(boost::shared_ptr<EditingManager>* manager) const
{
    const auto app = getApp();
    const ServerPtr server = app ? app->getServer() : ServerPtr();
    if (!server || !server->isDataStoreAvailable()) {
        return 0;
    }
    const DataStorePtr store = server->getDataStore();
    const boost::shared_ptr<EditingManager> editing = store ? store->getEditingManager() : nullptr;
    if (manager) {
        *manager = editing;
    }
    return editing ? editing->getDocumentEditCount() : 0;
}

std::int64_t MainWindowController::askAboutEditedDocuments(int count)
{
    const QString text = mainWindowLocalized("kvq.edit.logout.message").arg(count);
    return showBox("kvq.edit.logout.title", text, {"ios.continue", "ios.cancel"});
}

void MainWindowController::lockTheApp()
{
    const int count = documentsBeingEdited(nullptr);
    // Only a pressed "continue" signs out over documents being edited.
    if (count > 0 && askAboutEditedDocuments(count) != kFirstButton) {
        return;
    }
    if (const auto app = getApp()) {
        // Only sends the event; the window itself changes in onLogout when the event arrives
        // there.
        app->processEvent(boost::make_shared<AppEvents::Logout>());
    }
}

bool MainWindowController::windowShouldClose()
{
    boost::shared_ptr<EditingManager> editing;
    const int count = documentsBeingEdited(&editing);
    // With nothing being edited the window closes without a question. Past this point the count is
    // positive, so editing is set and can be used below.
    if (count <= 0) {
        return true;
    }
    // Only a pressed "continue" lets the tracked copies go.
    if (askAboutEditedDocuments(count) != kFirstButton) {
        return false;
    }
    editing->cleanupAllDocuments();
    return true;
}
