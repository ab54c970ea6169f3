#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/MoreInfoRequiredController.h"

#include "Keldar/Server/Protocol/CreateOrUpdateFileResponse.h"
#include "Keldar/Workflow/AppEvents.h"

#include <QtCore/QPointer>
#include <QtGui/QCloseEvent>

#include <cmath>

std::shared_ptr<MoreInfoRequiredController>
MoreInfoRequiredController::make(const boost::shared_ptr<AppEvents::UploadFailed>& uploadFailed,
                                 const boost::shared_ptr<CreateOrUpdateFileResponse>& response, QWidget* parent)
{
    if (!uploadFailed || !response)
        return {};
    auto* controller = new MoreInfoRequiredController(uploadFailed, response, parent);
    QPointer<MoreInfoRequiredController> alive(controller);
    return std::shared_ptr<MoreInfoRequiredController>(controller, [alive](MoreInfoRequiredController*) {
        delete alive.data();
    });
}

MoreInfoRequiredController::MoreInfoRequiredController(boost::shared_ptr<AppEvents::UploadFailed> uploadFailed,
                                                       boost::shared_ptr<CreateOrUpdateFileResponse> response,
                                                       QWidget* parent)
    : QDialog(parent)
    , uploadFailed_(std::move(uploadFailed))
    , response_(std::move(response))
{
    setWindowModality(Qt::WindowModal);
}

MoreInfoRequiredController::~MoreInfoRequiredController() = default;

QRect MoreInfoRequiredController::fromYUp(double x, double yUp, double width, double height, int containerHeight)
{
    return QRect(int(std::lround(x)), int(std::lround(containerHeight - yUp - height)), int(std::lround(width)),
                 int(std::lround(height)));
}

void MoreInfoRequiredController::nodeSelected(const std::shared_ptr<Pontrel::NodeItemPath>&) {}

boost::shared_ptr<CreateOrUpdateFileResponse> MoreInfoRequiredController::response() const
{
    std::lock_guard<std::mutex> lock(responseMutex_);
    return response_;
}

void MoreInfoRequiredController::setResponse(boost::shared_ptr<CreateOrUpdateFileResponse> response)
{
    std::lock_guard<std::mutex> lock(responseMutex_);
    response_ = std::move(response);
}

void MoreInfoRequiredController::updateModel() {}
void MoreInfoRequiredController::okOperation()
{
    done(0);
}
void MoreInfoRequiredController::cancelOperation()
{
    done(0);
}
void MoreInfoRequiredController::reject()
{
    cancelOperation();
}
void MoreInfoRequiredController::closeEvent(QCloseEvent* event)
{
    QDialog::closeEvent(event);
}
