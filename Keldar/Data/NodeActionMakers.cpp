/*
 * Gives ActionMaker one lambda each for UploadAction and AddToWorkspaceAction; each call of a
 * lambda builds a new action for the node passed.
 */
#include "Keldar/Data/NodeActionMakers.h"

#include "Keldar/Data/AddToWorkspaceAction.h"
#include "Keldar/Data/UploadAction.h"

#include <boost/make_shared.hpp>

void installNodeActionMakers()
{
    ActionMaker<UploadAction>::install(
        [](const boost::shared_ptr<Node>& node) { return boost::make_shared<UploadAction>(node); });
    ActionMaker<AddToWorkspaceAction>::install(
        [](const boost::shared_ptr<Node>& node) { return boost::make_shared<AddToWorkspaceAction>(node); });
}
