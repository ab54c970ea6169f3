// The favourite and pin actions: each changes one user mark in a copy of
// the node's metadata, stores the copy through the node, then notifies.

#include "Keldar/Data/AddFavouriteAction.h"
#include "Keldar/Data/PinAction.h"
#include "Keldar/Data/RemoveFavouriteAction.h"
#include "Keldar/Data/UnpinAction.h"

#include "Keldar/Data/Metadata.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeSource/MenuSource.h"
#include "Keldar/Data/NodeSource/PinboardSource.h"
#include "Keldar/Data/NodeSource/NodeIndex.h"
#include "Ostrum/Time.h"

#include <chrono>
#include <functional>

namespace {

// Stores the node's metadata with one user mark changed.
void storeUserMark(const boost::shared_ptr<Node>& node, const std::function<void(UserMetadata&)>& change)
{
    Metadata metadata = node->getMetadata();
    change(metadata.getUserMetadata());
    node->setMetadata(metadata, true);
}

void storeFavourite(const boost::shared_ptr<Node>& node, bool favourite)
{
    storeUserMark(node, [favourite](UserMetadata& user) { user.setFavourite(favourite); });
    MenuSource::getFavouritesRootID()->sendInvalidatedChildren();
}

void storePin(const boost::shared_ptr<Node>& node, const std::function<void(UserMetadata&)>& change)
{
    storeUserMark(node, change);
    PinboardSource::sendPinboardItemsChanged(node->getID().getHandle());
}

} // namespace

AddFavouriteAction::AddFavouriteAction(boost::shared_ptr<Node> node) : NodeAction(std::move(node)) {}

void AddFavouriteAction::execute()
{
    storeFavourite(getNode(), true);
}

std::string AddFavouriteAction::name() const
{
    return "Add to Favorites";
}

std::string AddFavouriteAction::icon() const
{
    return "action_fave";
}

RemoveFavouriteAction::RemoveFavouriteAction(boost::shared_ptr<Node> node) : NodeAction(std::move(node)) {}

void RemoveFavouriteAction::execute()
{
    storeFavourite(getNode(), false);
}

std::string RemoveFavouriteAction::name() const
{
    return "Remove Favorite";
}

std::string RemoveFavouriteAction::icon() const
{
    return "action_unfave";
}

PinAction::PinAction(boost::shared_ptr<Node> node) : NodeAction(std::move(node)) {}

void PinAction::execute()
{
    const std::chrono::milliseconds now(Time::millisecondsSinceEpoch(Time::currentUTCTime()));
    storePin(getNode(), [now](UserMetadata& user) { user.setPinnedTime(now); });
}

std::string PinAction::name() const
{
    return "Pin";
}

std::string PinAction::icon() const
{
    return "action_pin";
}

UnpinAction::UnpinAction(boost::shared_ptr<Node> node) : NodeAction(std::move(node)) {}

void UnpinAction::execute()
{
    storePin(getNode(), [](UserMetadata& user) { user.unpin(); });
}

std::string UnpinAction::name() const
{
    return "Un-Pin";
}

std::string UnpinAction::icon() const
{
    return "action_unpin";
}
