#include "Keldar/Data/NodeSource/BrowseSource.h"

BrowseSource::~BrowseSource() = default;

boost::signals2::signal<void(NodeIDPtr)> BrowseSource::browseRequestStarting;
boost::signals2::signal<void(NodeIDPtr)> BrowseSource::browseRequestFailed;
boost::signals2::signal<void(NodeIDPtr)> BrowseSource::browseRequestFinished;
boost::signals2::signal<void(NodeIDPtr)> BrowseSource::browseRequestSucceeded;

std::vector<NodeClass> BrowseSource::getNodeSourceClasses()
{
    return NodeSource::getNodeSourceClasses();
}
