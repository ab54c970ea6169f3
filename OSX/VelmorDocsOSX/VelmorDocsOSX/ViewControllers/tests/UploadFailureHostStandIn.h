#pragma once
// What the main window does with a refused upload, for the dialogs' tests:
// a reply asking for check-in answers opens the form, any other refusal the
// conflict resolver unless one is up; each is made on the host window,
// opened as a sheet and kept until the next of its kind replaces it, and
// the end of any sheet lets the next conflict be shown.

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/ConflictResolverWindowController.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/MoreInfoRequiredController.h"

#include "Keldar/Server/Protocol/CreateOrUpdateFileResponse.h"
#include "Keldar/Workflow/AppEvents.h"

#include <QtWidgets/QWidget>

#include <memory>
#include <vector>

namespace VelmorTest {

class UploadFailureHostStandIn {
public:
    UploadFailureHostStandIn()
    {
        window.resize(760, 620);
        window.setWindowTitle(QStringLiteral("VelmorDocs"));
        window.show();
    }

    void onUploadFailed(const boost::shared_ptr<AppEvents::UploadFailed>& event)
    {
        const boost::shared_ptr<CreateOrUpdateFileResponse> response = event->getResponse();
        if (response && response->isRequestForInfo()) {
            moreInfoRequiredController = MoreInfoRequiredController::make(event, response, &window);
            if (moreInfoRequiredController) {
                begin(*moreInfoRequiredController);
            }
            return;
        }
        if (showingConflict) {
            return;
        }
        conflictResolver = ConflictResolverWindowController::make(event, &window);
        if (conflictResolver) {
            begin(*conflictResolver);
        }
        showingConflict = true;
    }

    QWidget window;
    bool showingConflict = false;
    std::vector<int> sheetEnds;
    std::shared_ptr<ConflictResolverWindowController> conflictResolver;
    std::shared_ptr<MoreInfoRequiredController> moreInfoRequiredController;

private:
    void begin(QDialog& sheet)
    {
        QObject::connect(&sheet, &QDialog::finished, &window, [this](int code) {
            sheetEnds.push_back(code);
            showingConflict = false;
        });
        sheet.open();
    }
};

} // namespace VelmorTest
