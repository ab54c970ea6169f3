/*
 * A window with two pages, Choose and Manage, in a stacked widget switched by two exclusive
 * toolbar actions. Page changes pair willBeHidden on the page that leaves with hasBeenShown on the
 * one that comes. Leaving Manage through the toolbar, or closing the window, first asks the manage
 * page whether it may close. closing_ and switchingToChooser_ record which of the two was wanted,
 * and isNowOkayToClose reads them when that page calls back. Pending changes on one page disable
 * the toolbar action of the other.
 */
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/LibraryManagerWindowController.h"

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/LocalizationUtil.h"
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/LibraryChooserViewController.h"

#include "Keldar/Data/Node.h"
#include "Ostrum/Task/CallbackHelper.h"
#include "Pontrel/application/ApplicationServices.h"
#include "Pontrel/application/BridgeEventBus.h"
#include "Pontrel/generated/Wrappers/Config.h"
#include "Pontrel/generated/Wrappers/Events_app.h"
#include "Pontrel/generated/Wrappers/Nodes.h"
#include "Pontrel/generated/Wrappers/ServerModel_SecurityPolicy.h"
#include "Pontrel/generated/Wrappers/Sessions.h"

#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <QtGui/QAction>
#include <QtGui/QActionGroup>
#include <QtGui/QCloseEvent>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QVBoxLayout>

LibraryManagerWindowController::LibraryManagerWindowController()
{
    setObjectName(QStringLiteral("LibraryManagerWindow"));
    setWindowTitle(QStringLiteral("Libraries"));
    resize(760, 520);

    toolBar_ = new QToolBar(this);
    toolBar_->setObjectName(QStringLiteral("toolBar"));
    toolBar_->setMovable(false);
    toolBar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Exclusive, so checking one action unchecks the other and the toolbar marks a single page.
    auto* group = new QActionGroup(this);
    group->setExclusive(true);
    chooseToolbarItem_ = toolBar_->addAction(QStringLiteral("Choose"));
    chooseToolbarItem_->setObjectName(QStringLiteral("Choose"));
    manageToolbarItem_ = toolBar_->addAction(QStringLiteral("Manage"));
    manageToolbarItem_->setObjectName(QStringLiteral("Manage"));
    for (QAction* action : {chooseToolbarItem_, manageToolbarItem_}) {
        action->setCheckable(true);
        group->addAction(action);
    }
    chooseToolbarItem_->setChecked(true);
    addToolBar(Qt::TopToolBarArea, toolBar_);

    tabView_ = new QStackedWidget(this);
    tabView_->setObjectName(QStringLiteral("tabView"));
    setCentralWidget(tabView_);

    chooser_ = std::make_unique<LibraryChooserViewController>();
    chooseTabViewItem_ = new QWidget(tabView_);
    auto* chooseLayout = new QVBoxLayout(chooseTabViewItem_);
    chooseLayout->setContentsMargins(0, 0, 0, 0);
    // The layout gives the view a Qt parent, but chooser_ still owns it. chooser_ is destroyed
    // before the window base deletes its children, so the view is deleted once.
    chooseLayout->addWidget(chooser_->view());
    tabView_->addWidget(chooseTabViewItem_);

    manager_ = std::make_unique<ManageLibraryViewController>();
    manager_->setDelegate(this);
    manageTabViewItem_ = new QWidget(tabView_);
    auto* manageLayout = new QVBoxLayout(manageTabViewItem_);
    manageLayout->setContentsMargins(0, 0, 0, 0);
    if (QWidget* page = manager_->widget()) {
        manageLayout->addWidget(page);
    }
    tabView_->addWidget(manageTabViewItem_);

    LocalizationUtil::localizeWindow(this);
    LocalizationUtil::localizeToolbar(toolBar_);

    // triggered and not toggled: setChecked emits only toggled, so the setChecked calls in
    // selectView and showWindow do not lead back into choose or manage.
    connect(chooseToolbarItem_, &QAction::triggered, this, [this] { choose(); });
    connect(manageToolbarItem_, &QAction::triggered, this, [this] { manage(); });
    connect(chooser_.get(), &LibraryChooserViewController::pendingStateChanged, this,
            [this] { updateToolbarState(); });
    QPointer<LibraryManagerWindowController> weak(this);
    manager_->setChangesPendingChanged([weak](bool) {
        if (weak) {
            weak->updateToolbarState();
        }
    });
    if (const auto services = Pontrel::ApplicationServices::instance(); services && services->eventBus) {
        // A policy change can allow or forbid Manage while the window is open, so the toolbar is
        // worked out again.
        subscriptions_.subscribeOnMain(services->eventBus->securityPolicyChanged(),
                                       [weak](const std::shared_ptr<Pontrel::SecurityPolicyChanged>&) {
                                           if (weak) {
                                               weak->updateToolbarState();
                                           }
                                       });
    }
    updateToolbarState();
}

LibraryManagerWindowController::~LibraryManagerWindowController()
{
    subscriptions_.unsubscribeAll();
    // Cut before the members are destroyed, so the manage page cannot call back into a window that
    // is half gone.
    if (manager_) {
        manager_->setDelegate(nullptr);
        manager_->setChangesPendingChanged({});
    }
    if (chooser_) {
        chooser_->willBeHidden();
    }
}

int LibraryManagerWindowController::selectedPage() const
{
    return tabView_->currentWidget() == manageTabViewItem_ ? ManagePage : ChoosePage;
}

void LibraryManagerWindowController::showWindow()
{
    // Only the page on screen listens.
    if (isVisible() && selectedPage() == ManagePage) {
        // Showing the window leads to Choose, even when it is already open on Manage. A window
        // that was closed has already told both pages in closeEvent.
        manager_->willBeHidden();
    }
    show();
    raise();
    activateWindow();
    chooseToolbarItem_->setChecked(true);
    tabView_->setCurrentWidget(chooseTabViewItem_);
    chooser_->hasBeenShown();
    updateToolbarState();
}

void LibraryManagerWindowController::selectView(int page)
{
    // The outgoing page is told before the incoming one, so the two do not listen at the same
    // time. An unknown page number changes nothing, not even the toolbar. Selecting the page
    // already on screen runs its hasBeenShown again.
    if (page == ManagePage) {
        manageToolbarItem_->setChecked(true);
        chooser_->willBeHidden();
        tabView_->setCurrentWidget(manageTabViewItem_);
        manager_->hasBeenShown();
    } else if (page == ChoosePage) {
        chooseToolbarItem_->setChecked(true);
        manager_->willBeHidden();
        tabView_->setCurrentWidget(chooseTabViewItem_);
        chooser_->hasBeenShown();
    } else {
        return;
    }
    updateToolbarState();
}

// A form without arguments, for the queued call in choose.
void LibraryManagerWindowController::selectView1()
{
    selectView(ManagePage);
}

void LibraryManagerWindowController::manage()
{
    selectView(ManagePage);
}

void LibraryManagerWindowController::choose()
{
    // Both flags are set before asking, since the answer may come back through isNowOkayToClose,
    // which reads them.
    closing_ = false;
    switchingToChooser_ = true;
    if (manager_->isOkayToCloseManageController() != ManageLibraryClosability::closeNow) {
        // Back to Manage once this event is done: the edits stay on screen.
        QMetaObject::invokeMethod(this, &LibraryManagerWindowController::selectView1, Qt::QueuedConnection);
    }
    // Runs even when the manage page did not agree. The queued call then comes after it, and
    // brings back both the Manage page and its check mark.
    selectView(ChoosePage);
}

void LibraryManagerWindowController::closeEvent(QCloseEvent* event)
{
    // A close may take two passes. The first asks, and is ignored unless the answer is closeNow.
    // Once isNowOkayToClose has set closeApproved_, the second pass skips the question and is
    // accepted.
    if (!closeApproved_) {
        closing_ = true;
        switchingToChooser_ = false;
        if (manager_->isOkayToCloseManageController() != ManageLibraryClosability::closeNow) {
            event->ignore();
            return;
        }
    }
    // The approval is good for one close; the next one asks again.
    closeApproved_ = false;
    chooser_->willBeHidden();
    manager_->willBeHidden();
    event->accept();
}

void LibraryManagerWindowController::isNowOkayToClose(ManageLibraryViewController*)
{
    if (switchingToChooser_) {
        selectView(ChoosePage);
    }
    if (closing_) {
        manager_->willBeHidden();
        // close() runs closeEvent before it returns, so the approval has to be set first or the
        // page would be asked again.
        closeApproved_ = true;
        close();
    }
}

void LibraryManagerWindowController::addNewLibraryWithNode(const boost::shared_ptr<Node>& node)
{
    // Manage is not selected again when already showing, as that would run its hasBeenShown a
    // second time.
    if (selectedPage() != ManagePage) {
        selectView(ManagePage);
    }
    // The wrapper owns a box of its own holding a reference to the node.
    std::shared_ptr<Pontrel::Node> wrapper;
    if (node) {
        wrapper = std::make_shared<Pontrel::Node>(static_cast<Pontrel::Handle>(new SomePtr{boost::shared_ptr<void>(node)}));
    }
    // A null node is passed on as a null wrapper.
    manager_->createNewLibraryWithNode(wrapper);
}

bool LibraryManagerWindowController::advancedLibraryManagementAllowed() const
{
    const auto app = Pontrel::ApplicationServices::instance();
    const auto server = app ? app->getServer() : nullptr;
    const auto policy = server ? server->getSecurityPolicy() : nullptr;
    // A missing application, server or policy answers false, so Manage stays disabled until a
    // policy allows it.
    return policy && policy->getAllowAdvancedLibManagement();
}

void LibraryManagerWindowController::updateToolbarState()
{
    // Each page's unsaved changes block the way to the other. With edits pending in Manage, Choose
    // is disabled; with choices pending in Choose, Manage is disabled even if the policy allows
    // it.
    chooseToolbarItem_->setEnabled(!manager_->changesPending());
    manageToolbarItem_->setEnabled(advancedLibraryManagementAllowed() && !chooser_->changesPending());
}
