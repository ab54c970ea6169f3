#include "Keldar/Server/Protocol/CreateOrUpdateFileRequest.h"

#include "Keldar/Data/ContentTypes.h"
#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Generated/ServerModel/EntityHandle.h"
#include "Keldar/JSON/JsonWriter.h"
#include "Keldar/Server/Protocol/MultipartFormatter.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/DataPaths.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/Debug.h"
#include "Ostrum/FileSystem.h"
#include "Ostrum/UUID.h"

#include <boost/filesystem/operations.hpp>

const std::string CreateOrUpdateFileRequest::UpdateBehaviourOnConflict::ASK = "Ask";
const std::string CreateOrUpdateFileRequest::UpdateBehaviourOnConflict::OVERWRITE = "Overwrite";

namespace {

std::string behaviourText(UploadQueueItem::ConflictBehaviour behaviour)
{
    switch (behaviour) {
    case UploadQueueItem::Ask:
        return CreateOrUpdateFileRequest::UpdateBehaviourOnConflict::ASK;
    case UploadQueueItem::Overwrite:
        return CreateOrUpdateFileRequest::UpdateBehaviourOnConflict::OVERWRITE;
    }
    return "";
}

void writeNodeId(JsonWriter& writer, const std::string& key, const NodeIDPtr& id)
{
    if (!id) {
        writer.getObject()[key] = nullptr;
        return;
    }
    const boost::shared_ptr<ServerModel::EntityHandle> handle(*id);
    writer.write(key, handle->getRawObjectCopy());
}

} // namespace

CreateOrUpdateFileRequest::CreateOrUpdateFileRequest(UploadQueueItem item)
    : serverSideNodeId_(item.getServerSideNodeID())
    , ancestorHash_(item.getAncestorHash())
    , name_(item.getName())
    , contentType_(item.getContentType())
    , parentNodeId_(item.getParentNodeID())
    , clientSideNodeId_(item.getClientSideNodeID())
    , behaviourOnConflict_(behaviourText(item.getConflictBehaviour()))
    , item_(std::move(item))
{
}

CreateOrUpdateFileRequest::~CreateOrUpdateFileRequest() = default;

std::string CreateOrUpdateFileRequest::jsonString() const
{
    JsonWriter writer;
    writer.write("ancestorHash", ancestorHash_);
    writer.write("behaviourOnConflict", behaviourOnConflict_);
    writeNodeId(writer, "clientGeneratedId", clientSideNodeId_);
    writer.write("fileType", contentType_);
    writer.write("name", name_);
    writeNodeId(writer, "nodeId", serverSideNodeId_);
    writeNodeId(writer, "parentNodeId", parentNodeId_);

    const ConflictResolverUserInputFieldList fields = item_.getUserInputFields();
    if (!fields.empty()) {
        JsonArray responses;
        for (const auto& field : fields) {
            JsonWriter response;
            response.write("fieldClass", field->getFieldClass());
            if (field->getIsField_LogMessage())
                response.write("stringValue", field->getTextValue());
            else
                response.write("booleanValue", field->getBoolValue());
            responses.push_back(response.getObject());
        }
        writer.write("userResponses", responses);
    }
    return writer.getString();
}

bool CreateOrUpdateFileRequest::isPreUpload() const
{
    return !item_.hasDonePreUpload();
}

boost::filesystem::path CreateOrUpdateFileRequest::makePostDataFile(const boost::filesystem::path& dataPath)
{
    try {
        if (!boost::filesystem::exists(dataPath)) {
            ZYR_ERROR("UploadSyncManager",
                      "The file does not exist in the upload queue, this error cannot be recovered. {0}",
                      dataPath.string());
            return {};
        }
        const LocalStorage storage;
        // Opened in both phases, so an unreadable data file fails the
        // pre-upload too.
        const InputStreamPtr data = storage.openRead(dataPath, Zyr::Crypto::KeyType::BinaryData);
        const boost::filesystem::path temporary = LocalStorage::makeTempPath();
        const boost::filesystem::path final
            = DataPaths::getPostDataPath() / "updateRequests" / UUID::makeRandom().toString();
        {
            OutputStreamPtr body
                = storage.openWrite(temporary, Zyr::Crypto::KeyType::Default, final, LocalStorage::CreateNew);
            MultipartFormatter formatter(body);
            formatter.addPart("file-info", jsonString(), ContentTypes::application_json);
            if (!isPreUpload())
                formatter.addPart("file-data", data);
            formatter.appendLastBoundary();
        }
        Zyr::filesystem::create_private_directories(final.parent_path());
        Zyr::filesystem::rename(temporary, final);
        return final;
    } catch (const boost::exception&) {
        ZYR_LOG_EXCEPTION("LocalStorage", fmt::format("Error creating post data for path {0}", dataPath.string()));
        return {};
    }
}
