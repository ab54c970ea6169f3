/*
 * Makes a menu entry from an action wrapper, reading its name and readiness once.
 */
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Views/NodeActionMenuItem.h"

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/NodeActionWrapperOSX.h"

NodeActionMenuItem::NodeActionMenuItem(std::shared_ptr<NodeActionWrapperOSX> action, QObject* parent)
    : QAction(parent), retainedAction_(std::move(action))
{
    setText(QString::fromStdString(retainedAction_->name()));
    setEnabled(retainedAction_->isReadyToOffer());
    // The raw pointer suffices: retainedAction_ keeps the wrapper alive while this item exists.
    connect(this, &QAction::triggered, this, [wrapper = retainedAction_.get()] { wrapper->execute(); });
}
