#pragma once
// The processing steps of CompoundFileManager, one per kind of node:
// MSGFileProcessor expands a message (top-level, or an attached ".msg" file
// written out earlier), NestedMSGFileProcessor the embedded message of a
// member node through the outer message's reader, and
// FileAlreadyExistsProcessor points a member node at its written file.
//
// Threads: process() runs on the bridge's event queue. A reader is shared by
// the processors of its embedded messages, which may run at once, so every
// use of a reader after its parse holds its lock.

#include "Pontrel/Managers/CompoundFileManager.h"

#include <memory>
#include <mutex>
#include <utility>

namespace Halvik {
class OutlookAttachment;
class OutlookMessageFields;
class OutlookMsgParser;
} // namespace Halvik

namespace Pontrel {

class NodeIDListPtr;

// A parsed reader and the lock its later reads take.
struct SharedReader {
    std::shared_ptr<Halvik::OutlookMsgParser> parser;
    std::shared_ptr<std::mutex> lock = std::make_shared<std::mutex>();
};

class MSGFileProcessor : public Processor {
public:
    explicit MSGFileProcessor(Halvik::FilePathPtr path = nullptr) : path(std::move(path)) {}

    void process(ProcessContext& context) override;
    // The reader and the top-level message of the file at path (a decrypted
    // temporary copy of the node's data when path is empty, let go when this
    // returns).
    virtual std::pair<SharedReader, std::shared_ptr<Halvik::OutlookMessageFields>>
    getParserAndMsg(ProcessContext& context);
    // The folder is the one the page went to: the data hash may become
    // known while the message expands, and the files stay together.
    void handleAttachments(ProcessContext& context, const SharedReader& parser,
                           const Halvik::OutlookMessageFields& msg, const Halvik::FilePathPtr& folder);
    void handleNestedMsgAttachment(ProcessContext& context, const Halvik::OutlookAttachment& attachment,
                                   const SharedReader& parser, const std::shared_ptr<NodeIDListPtr>& childlist);
    void handleNormalFileAttachment(ProcessContext& context, const Halvik::OutlookAttachment& attachment,
                                    const SharedReader& parser, const std::shared_ptr<NodeIDListPtr>& childlist,
                                    const Halvik::FilePathPtr& folder);

    Halvik::FilePathPtr path;
};

class NestedMSGFileProcessor : public MSGFileProcessor {
public:
    NestedMSGFileProcessor(SharedReader parser, std::shared_ptr<Halvik::OutlookMessageFields> nestedMessage)
        : parser(std::move(parser)), nestedMessage(std::move(nestedMessage))
    {
    }

    std::pair<SharedReader, std::shared_ptr<Halvik::OutlookMessageFields>>
    getParserAndMsg(ProcessContext& context) override;

    const SharedReader parser;
    const std::shared_ptr<Halvik::OutlookMessageFields> nestedMessage;
};

class FileAlreadyExistsProcessor : public Processor {
public:
    explicit FileAlreadyExistsProcessor(Halvik::FilePathPtr path) : path(std::move(path)) {}

    void process(ProcessContext& context) override;

    const Halvik::FilePathPtr path;
};

} // namespace Pontrel
