#pragma once
// NotebookNodeData: the data of a notebook, a NodeData of its own class so
// that notebooks can be told apart and get their own preparation step.
// Until that step exists a notebook is processed as any other file.
// Threads as for NodeData.

#include "Keldar/Data/NodeData/NodeData.h"

class NotebookNodeData : public NodeData {
public:
    using NodeData::NodeData;
    ~NotebookNodeData() override;
};
