#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/PreviewViewController.h"

#include <QtWidgets/QWidget>

PreviewViewController::PreviewViewController(std::shared_ptr<Pontrel::NodeItem> item)
    : view_(std::make_unique<QWidget>()), item_(std::move(item))
{
    view_->setObjectName(QStringLiteral("PreviewView"));
}

PreviewViewController::~PreviewViewController() = default;

QWidget* PreviewViewController::view() const
{
    return view_.get();
}

void PreviewViewController::reload() {}

void PreviewViewController::resize() {}

void PreviewViewController::cleanup() {}
