/*
 * Builds a fixed-size window on first demand and refills it at each showWindow(). load() creates
 * the widgets, which the window owns, and records the starting frame and visibility of those that
 * later move or hide. windowDidLoad() first puts that layout back, then reads the application's
 * state, fills the labels and adapts the info page to a missing tenant or a demo server. The
 * widget pointers are null until load() has run, so showWindow() is the way in.
 */
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/PreferencesWindowController.h"

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/LocalizationUtil.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/WebAddress.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/DrawnViews.h"

#include "Halvik/Platform/BundleInfo.h"
#include "Keldar/Application.h"
#include "Keldar/Data/DeviceInfo.h"
#include "Keldar/Server/Server.h"
#include "Keldar/ServerConfig.h"
#include "Pontrel/Managers/WorkspaceOpener.h"
#include "Pontrel/ModelExtensions/Forms/Localized.h"

#include <QtGui/QAction>
#include <QtGui/QActionGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolBar>

namespace {

// What "down" means for centerField, in points.
constexpr int kCenterShift = 8;

QLabel* prefsLabel(QWidget* parent, const QString& text, const QRect& frame, bool bold = false)
{
    auto* label = new QLabel(text, parent);
    // A server or user name that looks like HTML must show as typed; a label's default format
    // would render it.
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(frame);
    if (bold) {
        label->setStyleSheet(QStringLiteral("font-weight: bold"));
    }
    return label;
}

// Puts the value in the place marker of the localized template: "Build %1" with "42" gives "Build
// 42".
QString formatted(const char* key, const std::string& value)
{
    return QString::fromStdString(Pontrel::localized(key)).arg(QString::fromStdString(value));
}

} // namespace

PreferencesWindowController::PreferencesWindowController() : opener_(Pontrel::WorkspaceOpener::make()) {}

PreferencesWindowController::~PreferencesWindowController() = default;

void PreferencesWindowController::setWorkspaceOpener(std::shared_ptr<Pontrel::WorkspaceOpener> opener)
{
    // Null falls back to the default opener, because manageTapped() dereferences opener_ without a
    // check.
    opener_ = opener ? std::move(opener) : Pontrel::WorkspaceOpener::make();
}

// Without make this is a plain query and gives null until the window has been built.
QMainWindow* PreferencesWindowController::window(bool make)
{
    if (!window_ && make) {
        load();
    }
    return window_.get();
}

// Runs once. The fixed texts are localization keys, replaced at the end while the value labels are
// still empty, so no account data is taken for a key.
void PreferencesWindowController::load()
{
    window_ = std::make_unique<QMainWindow>();
    window_->setWindowTitle(QStringLiteral("osx.prefs.title"));
    window_->setFixedSize(460, 330);

    toolBar = window_->addToolBar(QStringLiteral("toolbar"));
    toolBar->setMovable(false);
    toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    pages = new QActionGroup(window_.get());
    pages->setExclusive(true);
    QAction* sync = toolBar->addAction(QStringLiteral("osx.prefs.sync"));
    sync->setObjectName(QStringLiteral("sync"));
    QAction* info = toolBar->addAction(QStringLiteral("osx.prefs.info"));
    info->setObjectName(QStringLiteral("info"));
    for (QAction* action : {sync, info}) {
        action->setCheckable(true);
        pages->addAction(action);
    }
    // triggered, unlike toggled, is not emitted by setChecked(), so code that checks an action
    // must switch the page itself.
    QObject::connect(sync, &QAction::triggered, this, [this] { syncTapped(); });
    QObject::connect(info, &QAction::triggered, this, [this] { infoTapped(); });

    tabs = new QStackedWidget;
    window_->setCentralWidget(tabs);

    auto* syncPage = new QWidget;
    autoUpdateButton = new QCheckBox(QStringLiteral("osx.prefs.autoSync"), syncPage);
    autoUpdateButton->setGeometry(30, 30, 400, 24);
    prefsLabel(syncPage, QStringLiteral("osx.prefs.autoSync.hint"), QRect(50, 56, 380, 40))->setWordWrap(true);
    // clicked is not emitted by setChecked() either, so filling the box from the server does not
    // write the value back.
    QObject::connect(autoUpdateButton, &QCheckBox::clicked, this, [this] { checkboxClicked(); });
    // The order of the two addWidget() calls fixes the page numbers: sync is 0 and info is 1, as
    // syncTapped() and infoTapped() expect.
    tabs->addWidget(syncPage);

    // The info page, laid out by frames: the two sections stack, so the
    // version section moved up by its height takes the account's place.
    serverTabView = new QWidget;
    serverName = prefsLabel(serverTabView, QString(), QRect(20, 10, 300, 20), true);
    serverURL = prefsLabel(serverTabView, QString(), QRect(20, 32, 300, 20));
    manageServer = new QPushButton(QStringLiteral("osx.prefs.manage"), serverTabView);
    manageServer->setGeometry(330, 16, 110, 28);
    QObject::connect(manageServer, &QPushButton::clicked, this, [this] { manageTapped(); });
    loggedInAsSection = new ServerSectionView(serverTabView);
    loggedInAsSection->setGeometry(0, 64, 460, 90);
    prefsLabel(loggedInAsSection, QStringLiteral("osx.prefs.loggedInAs"), QRect(20, 8, 300, 20), true);
    userName = prefsLabel(loggedInAsSection, QString(), QRect(20, 32, 400, 20));
    tenantName = prefsLabel(loggedInAsSection, QString(), QRect(20, 54, 400, 20));
    versionSection = new ServerSectionView(serverTabView);
    // Starts where the account section ends: 64 + 90 = 154.
    versionSection->setGeometry(0, 154, 460, 90);
    prefsLabel(versionSection, QStringLiteral("osx.prefs.about"), QRect(20, 8, 300, 20), true);
    appVersion = prefsLabel(versionSection, QString(), QRect(20, 32, 400, 20));
    appBuild = prefsLabel(versionSection, QString(), QRect(20, 54, 400, 20));
    tabs->addWidget(serverTabView);

    for (QWidget* view : std::initializer_list<QWidget*>{serverName, serverURL, userName, tenantName,
                                                          loggedInAsSection, versionSection}) {
        // isHidden() tells whether a widget was hidden on its own account. isVisible() would be
        // false for all of them here, as the window has not been shown yet.
        layout_.push_back({view, view->geometry(), !view->isHidden()});
    }
    LocalizationUtil::localizeWindow(window_.get());
    LocalizationUtil::localizeToolbar(toolBar);
    LocalizationUtil::localizeView(serverTabView);
}

void PreferencesWindowController::showWindow()
{
    // The window is filled before it is shown, so the previous account does not flash up. A window
    // already open is refilled as well.
    window(true);
    windowDidLoad();
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void PreferencesWindowController::restoreLayout()
{
    for (const Placed& placed : layout_) {
        placed.view->setGeometry(placed.frame);
        placed.view->setVisible(placed.shown);
    }
}

void PreferencesWindowController::windowDidLoad()
{
    // Must come first: the moves below are relative to the present position and would add up from
    // one showing to the next.
    restoreLayout();
    Application* const app = getApp();
    // The address and the demo flag come from the current configuration, the names and the switch
    // from the server. Either may be missing; its fields are then empty or off.
    const ServerConfigPtr current = app ? app->getCurrentServerConfig() : ServerConfigPtr();
    demoServer_ = current && current->isDemoConfig();

    bool scheduled = false;
    std::string name;
    std::string user;
    std::string tenant;
    if (const ServerPtr server = app ? app->getServer() : ServerPtr()) {
        scheduled = server->isScheduledSyncEnabled();
        name = server->getName();
        if (const ServerConfigPtr config = server->getConfig()) {
            user = config->getUserDisplayName();
            tenant = config->getTenantName();
        }
    }
    serverURLStr_ = current ? current->getUrl() : std::string();

    // The front action is sync, the first one added. Each showing therefore opens on the sync
    // page.
    pages->actions().front()->setChecked(true);
    syncTapped();
    autoUpdateButton->setChecked(scheduled);
    serverName->setText(QString::fromStdString(name));
    serverURL->setText(QString::fromStdString(serverURLStr_));
    userName->setText(QString::fromStdString(user));
    tenantName->setText(QString::fromStdString(tenant));
    appVersion->setText(QString::fromStdString(versionString()));
    appBuild->setText(QString::fromStdString(buildNumber()));

    // Also the case without a server. The user name moves from y 32 to 40, towards the middle of
    // the two lines' space.
    if (tenant.empty()) {
        tenantName->hide();
        centerField(userName);
    }
    // The server name moves from y 10 to 18, and the version section from y 154 to 64, into the
    // hidden section's place.
    if (demoServer_) {
        serverURL->hide();
        centerField(serverName);
        loggedInAsSection->hide();
        moveSectionUp(versionSection);
    }
}

// Looks the server up at the time of the click instead of keeping one from the last filling.
// Without a server nothing is stored.
void PreferencesWindowController::checkboxClicked()
{
    if (Application* const app = getApp()) {
        if (const ServerPtr server = app->getServer()) {
            server->setScheduledSyncEnabled(autoUpdateButton->isChecked());
        }
    }
}

void PreferencesWindowController::syncTapped()
{
    tabs->setCurrentIndex(0);
}

void PreferencesWindowController::infoTapped()
{
    tabs->setCurrentIndex(1);
}

// Opens the address stored at the last filling, which is kept even when its label is hidden.
void PreferencesWindowController::manageTapped()
{
    openWebAddress(*opener_, serverURLStr_, "PreferencesWindowController");
}

// Without device information the template is still shown, with an empty version.
std::string PreferencesWindowController::versionString() const
{
    Application* const app = getApp();
    const auto device = app ? app->getDeviceInfo() : boost::shared_ptr<DeviceInfo>();
    return formatted("osx.prefs.version.format", device ? device->getApplicationVersion() : std::string())
        .toStdString();
}

std::string PreferencesWindowController::buildNumber() const
{
    return formatted("osx.build.display", Halvik::BundleInfo::main().string("BUILD_NUMBER_DISPLAY").value_or(""))
        .toStdString();
}

// Relative to the present position, so a second call without restoreLayout() between them would
// shift the view by 16.
void PreferencesWindowController::centerField(QWidget* view)
{
    view->move(view->x(), view->y() + kCenterShift);
}

// Lands exactly on the section above because both sections are 90 high.
void PreferencesWindowController::moveSectionUp(QWidget* view)
{
    // Up by its own height (y-down: towards 0), to the left edge.
    view->move(0, view->y() - view->height());
}
