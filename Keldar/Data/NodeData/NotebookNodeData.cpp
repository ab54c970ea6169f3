#include "Keldar/Data/NodeData/NotebookNodeData.h"

NotebookNodeData::~NotebookNodeData() = default;
