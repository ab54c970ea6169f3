#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Data/NodeIDTypes.h"
#include "Keldar/Data/UploadQueueItem.h"
#include "Keldar/JSON/JsonWrapper.h"
#include "Keldar/Server/Protocol/CreateOrUpdateFileRequest.h"
#include "Keldar/Server/Protocol/CreateOrUpdateFileResponse.h"
#include "Keldar/Server/Protocol/tests/MultipartTestSupport.h"
#include "TestSupport/FileSizeLimit.h"
#include "OSX/VelmorDocsOSX/PlatformOSX/Data/DataPaths.h"
#include "Ostrum/base64.h"
#include "TestSupport/Core/CoreLogCapture.h"
#include "TestSupport/TestSupport.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace {

namespace fs = boost::filesystem;
using VelmorTest::CoreLogCapture;

ConflictResolverUserInputFieldPtr field(const std::string& fieldClass)
{
    return boost::make_shared<ConflictResolverUserInputField>(fieldClass);
}

UploadQueueItem updateItem(bool donePreUpload)
{
    UploadQueueItem::Fields fields;
    fields.serverSideNodeID = boost::make_shared<NodeIDConcreteType<NodeIDTypes::ChannelNode_type>>(17);
    fields.clientSideNodeID = boost::make_shared<NodeIDConcreteType<NodeIDTypes::LocalFile_type>>(9);
    fields.parentNodeID = boost::make_shared<NodeIDConcreteType<NodeIDTypes::ChannelNode_type>>(5);
    fields.name = "notes.txt";
    fields.ancestorHash = "0a1b2c";
    fields.contentType = "text/plain";
    fields.conflictBehaviour = UploadQueueItem::Ask;
    auto logMessage = field("LOG_MESSAGE");
    logMessage->setTextValue("fixed typo");
    auto major = field("SUBMIT_AS_MAJOR");
    major->setBoolValue(true);
    fields.userInputFields = {logMessage, major};
    fields.donePreUpload = donePreUpload;
    return UploadQueueItem(fields);
}

std::vector<std::string> bodiesOnDisk()
{
    std::vector<std::string> files;
    const fs::path folder = DataPaths::getPostDataPath() / "updateRequests";
    boost::system::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        files.push_back(it->path().string());
    std::sort(files.begin(), files.end());
    return files;
}

class CreateOrUpdateFileRequestTest : public ::testing::Test {
protected:
    fs::path writeData(const std::string& bytes)
    {
        const fs::path path = DataPaths::getDocumentPath() / "uploadQueue" / "data-1";
        LocalStorage().openWrite(path, Zyr::Crypto::KeyType::BinaryData, path, LocalStorage::Truncate)
            ->get()
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
};

TEST_F(CreateOrUpdateFileRequestTest, TheDescriptionListsTheMembersInKeyOrder)
{
    EXPECT_EQ(CreateOrUpdateFileRequest(updateItem(false)).jsonString(), R"({
    "ancestorHash": "0a1b2c",
    "behaviourOnConflict": "Ask",
    "clientGeneratedId": {
        "id": 9,
        "type": "com.velmor.zyr.client.LocalFile"
    },
    "fileType": "text/plain",
    "name": "notes.txt",
    "nodeId": {
        "id": 17,
        "type": "com.velmor.zyr.model.ChannelNode"
    },
    "parentNodeId": {
        "id": 5,
        "type": "com.velmor.zyr.model.ChannelNode"
    },
    "userResponses": [
        {
            "fieldClass": "LOG_MESSAGE",
            "stringValue": "fixed typo"
        },
        {
            "booleanValue": true,
            "fieldClass": "SUBMIT_AS_MAJOR"
        }
    ]
})");
}

TEST_F(CreateOrUpdateFileRequestTest, ANewDocumentWithoutAnswersHasNullsAndNoResponses)
{
    struct Case {
        int behaviour;
        const char* text;
    };
    for (const Case c : {Case{0, "Ask"}, Case{1, "Overwrite"}, Case{7, ""}}) {
        UploadQueueItem::Fields fields;
        fields.clientSideNodeID = boost::make_shared<NodeIDConcreteType<NodeIDTypes::LocalFile_type>>(3);
        fields.conflictBehaviour = static_cast<UploadQueueItem::ConflictBehaviour>(c.behaviour);
        const auto json = JsonWrapper::make(CreateOrUpdateFileRequest(UploadQueueItem(fields)).jsonString());
        EXPECT_EQ(json->getString("behaviourOnConflict"), c.text);
        EXPECT_TRUE(json->getRawObject().at("nodeId").is_null());
        EXPECT_TRUE(json->getRawObject().at("parentNodeId").is_null());
        EXPECT_EQ(json->getRawObject().count("userResponses"), 0u);
    }
    EXPECT_EQ(CreateOrUpdateFileRequest::UpdateBehaviourOnConflict::ASK, "Ask");
    EXPECT_EQ(CreateOrUpdateFileRequest::UpdateBehaviourOnConflict::OVERWRITE, "Overwrite");
}

TEST_F(CreateOrUpdateFileRequestTest, TheBodiesHoldTheDescriptionAndInTheUploadTheData)
{
    std::string data(10000, '\0');
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 31 + 1);
    const fs::path dataPath = writeData(data);

    for (const bool upload : {false, true}) {
        SCOPED_TRACE(upload ? "upload" : "pre-upload");
        CreateOrUpdateFileRequest request(updateItem(upload));
        EXPECT_EQ(request.isPreUpload(), !upload);
        const fs::path body = request.makePostDataFile(dataPath);
        ASSERT_FALSE(body.empty());
        EXPECT_EQ(body.parent_path(), DataPaths::getPostDataPath() / "updateRequests");
        const auto parts = VelmorTest::readMultipart(
            LocalStorage().openRead(body, Zyr::Crypto::KeyType::Default)->readToString());
        ASSERT_EQ(parts.size(), upload ? 2u : 1u);
        EXPECT_EQ(parts[0].headers.at("Content-Disposition"), "form-data; name=\"file-info\"");
        EXPECT_EQ(parts[0].headers.at("Content-Type"), "application/json");
        EXPECT_EQ(parts[0].content, request.jsonString());
        if (upload) {
            EXPECT_EQ(parts[1].headers.at("Content-Disposition"), "form-data; name=\"file-data\"; filename=\"bogusName\"");
            EXPECT_EQ(base64_decode(parts[1].content), data);
        }
        EXPECT_NE(request.makePostDataFile(dataPath), body); // a new file each time
    }
}

TEST_F(CreateOrUpdateFileRequestTest, AMissingDataFileGivesAnEmptyPath)
{
    CoreLogCapture log;
    const auto before = bodiesOnDisk();
    const fs::path missing = DataPaths::getDocumentPath() / "uploadQueue" / "gone";
    EXPECT_TRUE(CreateOrUpdateFileRequest(updateItem(false)).makePostDataFile(missing).empty());
    const auto lines = log.onChannel("UploadSyncManager");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, "ERROR");
    EXPECT_EQ(lines[0].message,
              "The file does not exist in the upload queue, this error cannot be recovered. " + missing.string());
    EXPECT_EQ(bodiesOnDisk(), before);
}

TEST_F(CreateOrUpdateFileRequestTest, ABodyThatCannotBeWrittenWholeGivesAnEmptyPath)
{
    const fs::path dataPath = writeData(std::string(64 * 1024, 'd'));
    const auto before = bodiesOnDisk();
    CoreLogCapture log;
    fs::path body;
    {
        const VelmorTest::FileSizeLimit limit(1024);
        ASSERT_TRUE(limit.ok());
        body = CreateOrUpdateFileRequest(updateItem(true)).makePostDataFile(dataPath);
    }
    EXPECT_TRUE(body.empty());
    EXPECT_EQ(log.matching("outputStream->get().good()").size(), 1u);
    const auto lines = log.matching("Error creating post data for path " + dataPath.string());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].channel, "LocalStorage");
    EXPECT_EQ(bodiesOnDisk(), before);
}

TEST(CreateOrUpdateFileResponse, ReadsTheReply)
{
    const std::string all = R"({"result": "OK", "clientGeneratedId": {"id": 9, "type": "com.velmor.zyr.client.LocalFile"},
        "message": "Stored", "success": true, "retryOverwrite": true, "updateAction": true, "channelNodeId": 4242,
        "userInputFieldsRequired": [{"fieldClass": "LEAVE_CHECKED_OUT", "booleanValue": true}]})";
    const auto response = CreateOrUpdateFileResponse::create(*JsonWrapper::make(all));
    ASSERT_TRUE(response);
    EXPECT_TRUE(response->isOkay());
    EXPECT_TRUE(response->canRetryOverwrite());
    EXPECT_TRUE(response->isUpdateAction());
    EXPECT_EQ(response->getMessage(), "Stored");
    EXPECT_EQ(response->getChannelNodeId(), 4242);
    ASSERT_TRUE(response->isRequestForInfo());
    ASSERT_EQ(response->getRequiredFields().size(), 1u);
    EXPECT_EQ(response->getRequiredFields()[0]->getFieldClass(), "LEAVE_CHECKED_OUT");
    EXPECT_TRUE(response->getRequiredFields()[0]->getBoolValue());

    struct Case {
        const char* name;
        std::string reply;
        bool accepted;
        bool okay;
    };
    const std::string rest = R"("message": "m", "retryOverwrite": false, "updateAction": false)";
    const std::vector<Case> cases{
        {"channelNodeId null", R"({"result": "x", "success": true, "channelNodeId": null, )" + rest + "}", false, false},
        {"success false", R"({"result": "x", "success": false, "channelNodeId": 1, )" + rest + "}", true, false},
        {"no clientGeneratedId", R"({"result": "x", "success": true, "channelNodeId": 1, )" + rest + "}", true, true},
        {"clientGeneratedId without id",
         R"({"result": "x", "clientGeneratedId": {"type": "com.velmor.zyr.client.LocalFile"}, "success": true,
             "channelNodeId": 1, )" + rest + "}",
         false, false},
        {"no result", R"({"success": true, "channelNodeId": 1, )" + rest + "}", false, false},
        {"empty field list", R"({"result": "x", "success": true, "channelNodeId": 1, "userInputFieldsRequired": [], )"
                                 + rest + "}",
         true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = CreateOrUpdateFileResponse::create(*JsonWrapper::make(c.reply));
        ASSERT_EQ(static_cast<bool>(read), c.accepted);
        if (read) {
            EXPECT_EQ(read->isOkay(), c.okay);
            EXPECT_FALSE(read->isRequestForInfo());
        }
    }

    const CreateOrUpdateFileResponse local("Unable to read file when uploading", false, false, false);
    EXPECT_EQ(local.getMessage(), "Unable to read file when uploading");
    EXPECT_FALSE(local.isOkay());
    EXPECT_EQ(local.getChannelNodeId(), 0);
    EXPECT_FALSE(local.isRequestForInfo());
}

} // namespace
