#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/ManageLibraryViewController.h"

#include <QtWidgets/QWidget>

struct ManageLibraryViewController::Owned {
    virtual ~Owned() = default;
};

ManageLibraryViewController::ManageLibraryViewController(QWidget* parent)
{
    widget_ = new QWidget(parent);
}

ManageLibraryViewController::~ManageLibraryViewController() = default;
