/*
 * Builds the welcome screen's widgets in code and keeps them in step with the application's
 * current server configuration and online state. Construction lays out the view, localizes it,
 * subscribes to the two server-status events and then fills the labels once. Each later event runs
 * the same refresh, which rereads everything from the application and ignores the event's
 * contents. The refresh stores the name, address and offline flag that the accessors and the
 * browser button use afterwards.
 */
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/WelcomeViewController.h"

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/LocalizationUtil.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/WebAddress.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/DecorativeViews.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/LoginViews.h"

#include "Keldar/Application.h"
#include "Keldar/Data/DataStore.h"
#include "Keldar/Data/SyncController.h"
#include "Keldar/Server/Server.h"
#include "Keldar/Server/ServerStatus.h"
#include "Keldar/ServerConfig.h"
#include "Ostrum/iOSImpl/EventBusIOS.h"
#include "Pontrel/Managers/WorkspaceOpener.h"
#include "Pontrel/ModelExtensions/Forms/Localized.h"

#include <boost/make_shared.hpp>

#include <QtCore/QPointer>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace {

// The bus's target: owned by the bus for the life of the process (never
// unsubscribed), it forwards while the controller exists.
class WelcomeOnlineTarget {
public:
    explicit WelcomeOnlineTarget(WelcomeViewController* controller) : controller_(controller) {}
    void changed(const EventPtr&)
    {
        // The QPointer turns null when the controller is destroyed, so an event arriving later
        // does nothing.
        if (controller_) {
            controller_->setServerName();
        }
    }

private:
    QPointer<WelcomeViewController> controller_;
};

} // namespace

WelcomeViewController::WelcomeViewController()
    : view_(std::make_unique<WelcomeViewControllerView>()), opener_(Pontrel::WorkspaceOpener::make())
{
    view_->setMinimumSize(480, 320);
    // The layout is installed on the view, so each widget added to it becomes the view's child;
    // the raw label and button pointers are valid only while view_ lives.
    auto* column = new QVBoxLayout(view_.get());
    column->setContentsMargins(30, 30, 30, 70);
    column->addStretch();
    auto* title = new LightLightShadowLabel;
    title->setText(QStringLiteral("osx.Welcome.title"));
    title->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: bold"));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    serverLabel = new LightLightShadowLabel;
    // Plain text keeps a configured name containing markup from being rendered as rich text.
    serverLabel->setTextFormat(Qt::PlainText);
    serverLabel->setAlignment(Qt::AlignCenter);
    column->addWidget(serverLabel);
    serverURLLabel = new LightShadowLabel;
    serverURLLabel->setTextFormat(Qt::PlainText);
    serverURLLabel->setAlignment(Qt::AlignCenter);
    serverURLLabel->setStyleSheet(QStringLiteral("color: #555"));
    column->addWidget(serverURLLabel);
    openInBrowserButton = new QPushButton(QStringLiteral("osx.Welcome.open"));
    column->addWidget(openInBrowserButton, 0, Qt::AlignCenter);
    reconnectButton = new QPushButton(QStringLiteral("osx.Welcome.reconnect"));
    column->addWidget(reconnectButton, 0, Qt::AlignCenter);
    column->addStretch();
    QObject::connect(openInBrowserButton, &QPushButton::clicked, this, [this] { openServerInBrowser(); });
    QObject::connect(reconnectButton, &QPushButton::clicked, this, [this] { reconnect(); });
    serverLabel->setWordWrap(true);

    LocalizationUtil::localizeView(view_.get());
    subscribe();
    // Comes last because it dereferences both server labels and the reconnect button.
    setServerName();
}

void WelcomeViewController::subscribe()
{
    auto& bus = EventBusIOS::sharedInstance();
    const auto target = boost::make_shared<WelcomeOnlineTarget>(this);
    for (const std::type_info* type : {&typeid(ServerStatus::WentOffline), &typeid(ServerStatus::CameOnline)}) {
        bus.subscribe(*type, target, &WelcomeOnlineTarget::changed, false, true);
    }
}

// Defined here because the header only forward-declares the view class, and unique_ptr needs the
// complete type to delete it.
WelcomeViewController::~WelcomeViewController() = default;

QWidget* WelcomeViewController::view() const
{
    return view_.get();
}

void WelcomeViewController::setWorkspaceOpener(std::shared_ptr<Pontrel::WorkspaceOpener> opener)
{
    // A null argument selects the default opener instead of clearing it, as openServerInBrowser()
    // dereferences opener_ unchecked.
    opener_ = opener ? std::move(opener) : Pontrel::WorkspaceOpener::make();
}

void WelcomeViewController::setServerName()
{
    Application* const app = getApp();
    if (const ServerConfigPtr config = app ? app->getCurrentServerConfig() : ServerConfigPtr()) {
        serverName_ = config->getName();
        serverURL_ = config->getUrl();
    } else {
        serverName_ = "-";
        serverURL_ = "-";
    }
    const ServerPtr server = app ? app->getServer() : ServerPtr();
    // Offline needs a server that reports it: with no application or no server the flag is false,
    // so the ordinary text shows and the reconnect button stays hidden.
    offline_ = server && !server->isOnline();
    const char* const format = offline_ ? "osx.Welcome.offline" : "osx.Welcome.server";
    // The name replaces the format's placeholder: with a format of "%1 is offline" and the name
    // "Home", the label reads "Home is offline".
    serverLabel->setText(QString::fromStdString(Pontrel::localized(format)).arg(QString::fromStdString(serverName_)));
    serverURLLabel->setText(QString::fromStdString(serverURL_));
    reconnectButton->setVisible(offline_);
    view_->updateGeometry();
    if (view_->layout()) {
        // Showing or hiding the button changes the space needed, so the layout is redone now, not
        // at a later event.
        view_->layout()->activate();
    }
}

void WelcomeViewController::openServerInBrowser()
{
    // Uses the address stored by the last refresh, which is "-" when there was no configuration.
    openWebAddress(*opener_, serverURL_, "WelcomeViewController");
}

void WelcomeViewController::reconnect()
{
    Application* const app = getApp();
    const ServerPtr server = app ? app->getServer() : ServerPtr();
    const DataStorePtr store = server ? server->getDataStore() : DataStorePtr();
    const boost::shared_ptr<SyncController> controller = store ? store->getSyncController() : nullptr;
    // Each lookup passes an empty pointer on to the next, so a missing link anywhere in the chain
    // ends in no request.
    const boost::shared_ptr<SyncController> sync = controller ? controller->getHandle() : nullptr;
    try {
        if (sync && sync->canRequestSync()) {
            sync->syncRequested(false);
        }
    } catch (...) {
        // A controller that cannot take the request leaves the screen as it is.
    }
}
