#include "Keldar/Data/NodeSource/BrowseSource.h"

BrowseSource::~BrowseSource() = default;
