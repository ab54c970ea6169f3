#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/ConflictResolverWindowController.h"

#include "Keldar/Workflow/AppEvents.h"

#include <QtCore/QPointer>
#include <QtGui/QCloseEvent>

std::shared_ptr<ConflictResolverWindowController>
ConflictResolverWindowController::make(const boost::shared_ptr<AppEvents::UploadFailed>& uploadFailed, QWidget* parent)
{
    if (!uploadFailed || !uploadFailed->getItem() || !uploadFailed->getResponse())
        return {};
    auto* controller = new ConflictResolverWindowController(uploadFailed, parent);
    QPointer<ConflictResolverWindowController> alive(controller);
    return std::shared_ptr<ConflictResolverWindowController>(controller, [alive](ConflictResolverWindowController*) {
        delete alive.data();
    });
}

ConflictResolverWindowController::ConflictResolverWindowController(boost::shared_ptr<AppEvents::UploadFailed> uploadFailed,
                                                                   QWidget* parent)
    : QDialog(parent)
    , uploadFailed_(std::move(uploadFailed))
    , uploadLocation_("Unknown Location")
{
    setWindowModality(Qt::WindowModal);
}

ConflictResolverWindowController::~ConflictResolverWindowController() = default;

void ConflictResolverWindowController::useMyDoc() {}
void ConflictResolverWindowController::useServerDoc() {}
void ConflictResolverWindowController::justDelete() {}
void ConflictResolverWindowController::useSelectLocation() {}
void ConflictResolverWindowController::selectLocation() {}
void ConflictResolverWindowController::cancelLocation() {}
void ConflictResolverWindowController::closeDialog(int returnCode)
{
    done(returnCode);
}
int ConflictResolverWindowController::rowOf(Row) const
{
    return -1;
}
void ConflictResolverWindowController::reject()
{
    closeDialog(0);
}
void ConflictResolverWindowController::closeEvent(QCloseEvent* event)
{
    QDialog::closeEvent(event);
}
