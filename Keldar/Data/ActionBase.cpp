#include "Keldar/Data/ActionBase.h"

#include "Keldar/Data/ActionOnSingleNode.h"
#include "Keldar/Data/NodeAction.h"
#include "Keldar/Data/UserAction.h"
#include "Keldar/Util/ActionRequiringConfirmation.h"
#include "Keldar/Util/ActionRequiringDestination.h"
#include "Keldar/Util/ActionRequiringDialog.h"
#include "Keldar/Util/ActionRequiringMultiFileConfirmation.h"
#include "Keldar/Util/ActionRequiringName.h"
#include "Keldar/Util/ActionWithInfo.h"

#include <boost/pointer_cast.hpp>

boost::shared_ptr<ActionRequiringName> ActionBase::actionRequiringName()
{
    return boost::dynamic_pointer_cast<ActionRequiringName>(shared_from_this());
}

boost::shared_ptr<ActionRequiringDestination> ActionBase::actionRequiringDestination()
{
    return boost::dynamic_pointer_cast<ActionRequiringDestination>(shared_from_this());
}

boost::shared_ptr<ActionRequiringConfirmation> ActionBase::actionRequiringConfirmation()
{
    return boost::dynamic_pointer_cast<ActionRequiringConfirmation>(shared_from_this());
}

boost::shared_ptr<ActionRequiringMultiFileConfirmation> ActionBase::actionRequiringMultiFileConfirmation()
{
    return boost::dynamic_pointer_cast<ActionRequiringMultiFileConfirmation>(shared_from_this());
}

boost::shared_ptr<ActionWithInfo> ActionBase::actionWithInfo()
{
    return boost::dynamic_pointer_cast<ActionWithInfo>(shared_from_this());
}

boost::shared_ptr<ActionOnSingleNode> ActionBase::actionOnSingleNode()
{
    return boost::dynamic_pointer_cast<ActionOnSingleNode>(shared_from_this());
}

boost::shared_ptr<NodeAction> ActionBase::nodeAction()
{
    return boost::dynamic_pointer_cast<NodeAction>(shared_from_this());
}

boost::shared_ptr<UserAction> ActionBase::userAction()
{
    return boost::dynamic_pointer_cast<UserAction>(shared_from_this());
}

boost::shared_ptr<ActionRequiringDialog> ActionBase::actionRequiringDialog()
{
    return boost::dynamic_pointer_cast<ActionRequiringDialog>(shared_from_this());
}

std::ostream& operator<<(std::ostream& out, const ActionBase& action)
{
    return out << action.name();
}
