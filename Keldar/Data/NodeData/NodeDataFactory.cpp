/*
 * Chooses the NodeData class for a node from its content type or its id type, and hides the
 * concrete factory behind the abstract interface. NodeDataFactoryImpl wraps the object chosen here
 * in each new handle.
 */
#include "Keldar/Data/NodeData/NodeDataFactory.h"

#include "Keldar/Data/ContentTypes.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeData/FormsNodeData.h"
#include "Keldar/Data/NodeData/NodeDataFactoryImpl.h"
#include "Keldar/Data/NodeData/NotebookNodeData.h"

#include <boost/make_shared.hpp>

NodeDataFactory::~NodeDataFactory() = default;

NodeDataFactoryPtr NodeDataFactory::make(const boost::shared_ptr<DataStore>& dataStore)
{
    return boost::make_shared<NodeDataFactoryImpl>(dataStore);
}

boost::shared_ptr<NodeData> NodeDataFactory::defaultCreateNodeData(const Node& node, const boost::filesystem::path& path,
                                                                   bool encrypted)
{
    const NodeID& id = node.getID();
    const std::string contentType = node.getContentType();
    const NodePtr handle = boost::const_pointer_cast<Node>(node.getHandle());
    // Either test is enough, and notebooks are tested first: a notebook id whose content type is
    // JSON gets NotebookNodeData here and never reaches the forms test below.
    if (contentType == ContentTypes::application_x_velmorlabs_notebook || id.isNotebookFile()) {
        return boost::make_shared<NotebookNodeData>(id, path, encrypted, handle);
    }
    if (contentType == ContentTypes::application_vnd_velmorforms || contentType == ContentTypes::application_json
        || id.isFormInstance()) {
        return boost::make_shared<FormsNodeData>(id, path, encrypted, handle);
    }
    return boost::make_shared<NodeData>(id, path, encrypted, handle);
}
