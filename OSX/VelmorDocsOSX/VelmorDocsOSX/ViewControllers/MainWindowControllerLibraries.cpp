/*
 * Opens the library manager window, and for a request to create a library also passes on the node
 * the request carries.
 */
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/MainWindowController.h"

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/LibraryManagerWindowController.h"

#include "Keldar/Workflow/ViewEvents.h"

#include <boost/pointer_cast.hpp>

void MainWindowController::onCreateNewLibrary(const EventPtr& event)
{
    const auto create = boost::dynamic_pointer_cast<ViewEvents::CreateNewLibrary>(event);
    showLibraryManager();
    if (libraryManager) {
        // An event of another type still opens the manager and starts a new library, but with a
        // null node.
        libraryManager->addNewLibraryWithNode(create ? create->getNode() : NodePtr());
    }
}

// Made once and reused until the logout releases it.
void MainWindowController::showLibraryManager()
{
    if (!libraryManager) {
        libraryManager = std::make_shared<LibraryManagerWindowController>();
    }
    libraryManager->showWindow();
}
