#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/WelcomeViewController.h"

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/LocalizationUtil.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/WebAddress.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/DecorativeViews.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/LoginViews.h"

#include "Keldar/Application.h"
#include "Keldar/ServerConfig.h"
#include "Pontrel/Managers/WorkspaceOpener.h"
#include "Pontrel/ModelExtensions/Forms/Localized.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

WelcomeViewController::WelcomeViewController()
    : view_(std::make_unique<WelcomeViewControllerView>()), opener_(Pontrel::WorkspaceOpener::make())
{
    view_->setMinimumSize(480, 320);
    auto* column = new QVBoxLayout(view_.get());
    column->setContentsMargins(30, 30, 30, 70);
    column->addStretch();
    auto* title = new LightLightShadowLabel;
    title->setText(QStringLiteral("osx.Welcome.title"));
    title->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: bold"));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    serverLabel = new LightLightShadowLabel;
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
    column->addStretch();
    QObject::connect(openInBrowserButton, &QPushButton::clicked, this, [this] { openServerInBrowser(); });

    LocalizationUtil::localizeView(view_.get());
    setServerName();
}

WelcomeViewController::~WelcomeViewController() = default;

QWidget* WelcomeViewController::view() const
{
    return view_.get();
}

void WelcomeViewController::setWorkspaceOpener(std::shared_ptr<Pontrel::WorkspaceOpener> opener)
{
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
    serverLabel->setText(
        QString::fromStdString(Pontrel::localized("osx.Welcome.server")).arg(QString::fromStdString(serverName_)));
    serverURLLabel->setText(QString::fromStdString(serverURL_));
    view_->updateGeometry();
    if (view_->layout()) {
        view_->layout()->activate();
    }
}

void WelcomeViewController::openServerInBrowser()
{
    openWebAddress(*opener_, serverURL_, "WelcomeViewController");
}
