#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/ManageLibraryViewController.h"

#include <QtWidgets/QWidget>

struct ManageLibraryViewController::Impl {
    QWidget* widget = nullptr;
    ManageLibraryViewControllerDelegate* delegate = nullptr;
    std::function<void(bool)> changesPendingChanged;
};

ManageLibraryViewController::ManageLibraryViewController(QWidget* parent) : impl_(std::make_unique<Impl>())
{
    impl_->widget = new QWidget(parent);
}

ManageLibraryViewController::~ManageLibraryViewController()
{
    if (impl_->widget && !impl_->widget->parent()) {
        delete impl_->widget;
    }
}

QWidget* ManageLibraryViewController::widget() const
{
    return impl_->widget;
}

void ManageLibraryViewController::hasBeenShown() {}

void ManageLibraryViewController::willBeHidden() {}

bool ManageLibraryViewController::changesPending()
{
    return false;
}

ManageLibraryClosability ManageLibraryViewController::isOkayToCloseManageController()
{
    return ManageLibraryClosability::closeNow;
}

void ManageLibraryViewController::createNewLibraryWithNode(const std::shared_ptr<Pontrel::Node>&) {}

void ManageLibraryViewController::setDelegate(ManageLibraryViewControllerDelegate* delegate)
{
    impl_->delegate = delegate;
}

ManageLibraryViewControllerDelegate* ManageLibraryViewController::delegate() const
{
    return impl_->delegate;
}

void ManageLibraryViewController::setChangesPendingChanged(std::function<void(bool)> callback)
{
    impl_->changesPendingChanged = std::move(callback);
}
