#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/OutlineViewController.h"

#include <QtWidgets/QWidget>

OutlineViewController::OutlineViewController() : view_(std::make_unique<QWidget>())
{
    view_->setObjectName(QStringLiteral("OutlineView"));
}

OutlineViewController::~OutlineViewController() = default;

QWidget* OutlineViewController::view()
{
    return view_.get();
}

void OutlineViewController::select(const std::shared_ptr<Pontrel::NodeItemPath>&) {}

Pontrel::NodeItem::List OutlineViewController::selectedNodes()
{
    return {};
}

void OutlineViewController::setupDatasource() {}

void OutlineViewController::setDatasource(std::shared_ptr<NodeItemTreeDataSource> dataSource)
{
    dataSource_ = std::move(dataSource);
}

void OutlineViewController::reloadFromRoot() {}
