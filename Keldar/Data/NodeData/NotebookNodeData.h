#pragma once
// NotebookNodeData: the data of a notebook. Its preparation step makes sure
// the notebook carries its annotations inside it in the current format: a
// notebook without the current annotation-version stamp is upgraded by the
// annotation manager that holds its separate annotation file (its server's
// data store's, or the device-local one). A failed upgrade is logged there
// and tried again at the next processing. Threads as for NodeData.

#include "Keldar/Data/NodeData/NodeData.h"

class NotebookNodeData : public NodeData {
public:
    using NodeData::NodeData;
    ~NotebookNodeData() override;

protected:
    // Fails only when the node or its server's data store cannot be had.
    Zyr::Error implStartProcessing() override;
};
