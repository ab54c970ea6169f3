#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/BrowserViewController.h"

#include <QtWidgets/QWidget>

BrowserViewController::BrowserViewController() : view_(std::make_unique<QWidget>())
{
    view_->setObjectName(QStringLiteral("BrowserView"));
}

BrowserViewController::~BrowserViewController() = default;

QWidget* BrowserViewController::view()
{
    return view_.get();
}

void BrowserViewController::select(const std::shared_ptr<Pontrel::NodeItemPath>&) {}

Pontrel::NodeItem::List BrowserViewController::selectedNodes()
{
    return {};
}

void BrowserViewController::setupDatasource() {}

void BrowserViewController::setDatasource(std::shared_ptr<NodeItemTreeDataSource> dataSource)
{
    dataSource_ = std::move(dataSource);
}

void BrowserViewController::reloadFromRoot() {}

void BrowserViewController::loadColumnZero() {}
