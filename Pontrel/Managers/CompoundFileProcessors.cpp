#include "Pontrel/Managers/CompoundFileProcessors.h"

#include "Pontrel/Managers/AttachmentNames.h"
#include "Pontrel/generated/Wrappers/Datastore.h"
#include "Pontrel/generated/Wrappers/Nodes.h"
#include "Pontrel/generated/Wrappers/Rest.h"
#include "Pontrel/generated/Wrappers/Sequences.h"
#include "Pontrel/helpers/FilePathPC.h"

#include "Halvik/Platform/FileFormats/Outlook/OutlookMsgParser.h"
#include "Halvik/Platform/Filesystem/SafeFileName.h"
#include "Halvik/Util/Log.h"

#include <vector>

namespace Pontrel {

namespace {

const std::string embeddedMessageContentType = "application/outlook";
const std::string attachmentsTitle = "Attachments";

} // namespace

void MSGFileProcessor::process(ProcessContext& context)
{
    // Read first: a file the reader refuses leaves nothing on disk.
    auto [parser, parsed] = getParserAndMsg(context);
    const Halvik::FilePathPtr folder = CompoundFileManager::getNodeExpansionBasePath(context.datastore, context.node);
    if (!folder->exists()) {
        folder->mkdirs();
    }
    const std::shared_ptr<Halvik::OutlookMessageFields> msg = AttachmentNames::withFinalFileNames(*parsed);
    const Halvik::FilePathPtr page = folder / AttachmentNames::pageFileName;
    page->writeString(msg->formatAsHtml());
    context.data->setReadPath(*page);
    context.data->setDataEncrypted(false);
    handleAttachments(context, parser, *msg, folder);
    context.data->startProcessingMain();
}

std::pair<SharedReader, std::shared_ptr<Halvik::OutlookMessageFields>>
MSGFileProcessor::getParserAndMsg(ProcessContext& context)
{
    Halvik::FilePathPtr file = path;
    // Kept until the file is read; the core deletes the copy when it goes.
    std::shared_ptr<TemporaryNonsecureFile> copy;
    if (!file) {
        copy = context.data->copyToTempFile(context.node->getTitle());
        if (!copy) {
            throw Halvik::BaseError(std::string("Could not copy data file"));
        }
        const FilePathPC copyPath = copy->getNonsecureFilePath();
        if (copyPath.path().empty()) {
            throw Halvik::BaseError(std::string("Could not process msg file because the path to the data was not set"));
        }
        file = filePath(copyPath.path());
    }
    SharedReader reader;
    reader.parser = std::make_shared<Halvik::OutlookMsgParser>(file->readBytes());
    const std::shared_ptr<Halvik::OutlookHeaderData> header = reader.parser->parseData();
    return {reader, header->fields};
}

std::pair<SharedReader, std::shared_ptr<Halvik::OutlookMessageFields>>
NestedMSGFileProcessor::getParserAndMsg(ProcessContext& /*context*/)
{
    return {parser, nestedMessage};
}

void MSGFileProcessor::handleAttachments(ProcessContext& context, const SharedReader& parser,
                                         const Halvik::OutlookMessageFields& msg, const Halvik::FilePathPtr& folder)
{
    const std::shared_ptr<NodeIDListPtr> childlist = NodeIDListPtr::make();
    if (!childlist) {
        throw Halvik::BaseError(std::string("Unexpectedly could not create a node list"));
    }
    for (const auto& attachment : msg.attachments) {
        try {
            if (!attachment) {
                continue;
            }
            if (attachment->nestedMessage) {
                handleNestedMsgAttachment(context, *attachment, parser, childlist);
            } else {
                handleNormalFileAttachment(context, *attachment, parser, childlist, folder);
            }
        } catch (...) {
            Halvik::Log::error("Error handling attachment", std::current_exception());
        }
    }
    const std::shared_ptr<Node> list = context.bridgeDelegateNodeSource->makeCompoundFileList(attachmentsTitle, childlist);
    if (list) {
        context.node->setAttachmentsNodeID(list->getID());
        if (context.id) {
            context.id->sendInvalidatedChildren();
        }
    }
}

void MSGFileProcessor::handleNormalFileAttachment(ProcessContext& context, const Halvik::OutlookAttachment& attachment,
                                                  const SharedReader& parser,
                                                  const std::shared_ptr<NodeIDListPtr>& childlist,
                                                  const Halvik::FilePathPtr& folder)
{
    const std::string name = AttachmentNames::fileNameOf(attachment);
    if (name.empty()) {
        return;
    }
    // Already final (withFinalFileNames); the rule is idempotent and checked
    // again here because the folder must hold the file whatever the caller.
    const std::string title = Halvik::SafeFileName::makeSafeFileName(name);
    const Halvik::FilePathPtr file = AttachmentNames::writeAttachmentFile(folder, title, [&] {
        const std::lock_guard reading(*parser.lock);
        return parser.parser->getAttachmentData(attachment);
    });
    const std::shared_ptr<Node> member = context.bridgeDelegateNodeSource->makeCompoundFileMember(
        title, attachment.mimeTag.value_or(std::string()), context.node->getChannelPath() + "/" + title,
        attachment.contentLength, context.node->getBinaryLastModifiedTime());
    const std::shared_ptr<NodeID> memberId = member ? member->getID() : nullptr;
    if (!memberId) {
        return;
    }
    childlist->push_back(memberId);
    context.manager.setInfo({memberId, context.id, std::make_shared<FileAlreadyExistsProcessor>(file)});
}

void MSGFileProcessor::handleNestedMsgAttachment(ProcessContext& context, const Halvik::OutlookAttachment& attachment,
                                                 const SharedReader& parser,
                                                 const std::shared_ptr<NodeIDListPtr>& childlist)
{
    if (!attachment.nestedMessage) {
        return;
    }
    std::string title = AttachmentNames::fileNameOf(attachment);
    if (title.empty()) {
        title = attachment.nestedMessage->subject.value_or(std::string());
    }
    if (title.empty()) {
        return;
    }
    const std::shared_ptr<Node> member = context.bridgeDelegateNodeSource->makeCompoundFileMember(
        title, embeddedMessageContentType, context.node->getChannelPath(), attachment.contentLength,
        context.node->getBinaryLastModifiedTime());
    const std::shared_ptr<NodeID> memberId = member ? member->getID() : nullptr;
    if (!memberId) {
        return;
    }
    childlist->push_back(memberId);
    context.manager.setInfo(
        {memberId, context.id, std::make_shared<NestedMSGFileProcessor>(parser, attachment.nestedMessage)});
}

void FileAlreadyExistsProcessor::process(ProcessContext& context)
{
    context.data->setReadPath(*path);
    context.data->setDataEncrypted(false);
    context.data->startProcessingMain();
}

} // namespace Pontrel
