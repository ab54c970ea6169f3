#include "Keldar/Data/NodeData/NodeDataFactory.h"

NodeDataFactory::~NodeDataFactory() = default;
