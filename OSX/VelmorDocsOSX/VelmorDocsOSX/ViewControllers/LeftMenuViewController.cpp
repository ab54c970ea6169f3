#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/LeftMenuViewController.h"

#include <QtWidgets/QWidget>

LeftMenuViewController::LeftMenuViewController() : view_(std::make_unique<QWidget>())
{
    view_->setObjectName(QStringLiteral("LeftMenuView"));
}

LeftMenuViewController::~LeftMenuViewController() = default;

QWidget* LeftMenuViewController::view() const
{
    return view_.get();
}

void LeftMenuViewController::select(const std::shared_ptr<Pontrel::NodeItemPath>&) {}

void LeftMenuViewController::setupDatasource() {}

void LeftMenuViewController::setDatasource(std::shared_ptr<NodeItemTreeDataSource> dataSource)
{
    dataSource_ = std::move(dataSource);
}

void LeftMenuViewController::reloadOutlineView() {}
