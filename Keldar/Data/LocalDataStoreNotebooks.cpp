// Notebooks of the local data store: a copy of the template resource, given
// the program's style sheet, under a NotebookFile id computed from the data
// file's UUID name.
#include "Keldar/Data/LocalDataStoreImpl.h"

#include "Keldar/Application.h"
#include "Keldar/Data/AddToWorkspaceAction.h"
#include "Keldar/Data/ContentTypes.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeIDTypes.h"
#include "Keldar/Data/XML/SimpleXMLProcessor.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/DataPaths.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/UUID.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>

NodePtr LocalDataStoreImpl::createNewNotebook(const std::string& name, const NodePtr& parent)
{
    const boost::filesystem::path templatePath = DataPaths::getBundlePath() / "notebook-template.note.html";
    const boost::filesystem::path dataPath = copyNotebookTemplateIntoLocalStore(templatePath, name);
    if (dataPath.empty()) {
        return NodePtr();
    }
    NodePtr node = makeNodeForNotebookFile(templatePath, dataPath);
    if (!node) {
        return NodePtr();
    }
    node->setContentType(ContentTypes::application_x_velmorlabs_notebook);
    node->setTitle(name);
    node->setUploadFilename(name + ".note.html");
    node->setWritable(true);
    const bool intoWorkspace = parent->isWorkspaceOrWorkspaceFolder();
    if (!intoWorkspace) {
        node->setChannelParent(parent->getID().getValue());
    }
    saveLocalNode(node);
    if (intoWorkspace) {
        const boost::shared_ptr<AddToWorkspaceAction> action = ActionMaker<AddToWorkspaceAction>::make(node);
        action->setWorkspace(parent);
        if (const boost::shared_ptr<Server> server = getApp()->getServer()) {
            action->setServer(server);
        }
        action->execute();
    }
    return node;
}

boost::filesystem::path LocalDataStoreImpl::copyNotebookTemplateIntoLocalStore(const boost::filesystem::path& templatePath,
                                                                               const std::string& /*name*/)
{
    InputStreamPtr input;
    try {
        input = LocalStorage().openRead(templatePath, Zyr::Crypto::KeyType::Unencrypted);
    } catch (const LocalStorage::FileOpenError&) {
        ZYR_ERROR("LocalDataStoreImpl", "Unable to open notebook template path {0}", templatePath.string());
        return boost::filesystem::path();
    }
    const boost::filesystem::path dataPath = copyStreamToLocalStore(std::move(input), LocalStorage::ClosesInputStream());
    // Restyled in the form its folder says it is stored in.
    SimpleXMLProcessor::writeCSStoNotebookFile(isLocalDataPathEncrypted(dataPath) ? Zyr::Crypto::KeyType::BinaryData
                                                                                  : Zyr::Crypto::KeyType::Unencrypted,
                                               dataPath);
    // The record queued by the copy holds the template's digest; the
    // restyled file's follows it on the same queue.
    infoManager_->updateHashOnly(dataPath);
    return dataPath;
}

NodePtr LocalDataStoreImpl::makeNodeForNotebookFile(const boost::filesystem::path& sourcePath,
                                                    const boost::filesystem::path& dataPath)
{
    if (!boost::filesystem::exists(dataPath)) {
        ZYR_ERROR("LocalDataStore", "Could not create NotebookFile Node for missing data file {0} ({1})",
                  dataPath.string(), sourcePath.filename().string());
        return NodePtr();
    }
    const auto id = boost::make_shared<const NodeIDConcreteType<NodeIDTypes::NotebookFile_type>>(
        static_cast<NodeID::value_t>(UUID::loadFromString(dataPath.filename().string()).to_uint64()));
    return makeNodeForFile(sourcePath, dataPath, id);
}
