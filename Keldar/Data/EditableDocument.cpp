// The class-wide operations of editable documents: making one, writing a
// node's data as a working copy, and the copy's policy sidecar.

#include "Keldar/Data/EditableDocument.h"

#include "Keldar/Application.h"
#include "Keldar/Data/EditableDocumentImpl.h"
#include "Keldar/Data/LocalStorage.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/NodeData/NodeData.h"
#include "Keldar/Data/NodeData/NodeDataHandle.h"
#include "Keldar/JSON/JsonWriter.h"
#include "Keldar/Security/RiVadidiziEncryptor.h"
#include "Keldar/Server/Server.h"
#include "Keldar/ServerModelImpl/NodePolicy.h"
#include "Keldar/ServerModelImpl/SecurityPolicy.h"
#include "Ostrum/Debug/Channel.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <boost/throw_exception.hpp>

#include <atomic>
#include <ostream>

namespace fs = boost::filesystem;

namespace {

const char* const kEditableDocumentStaticsChannel = "EditableDocument";
const char* const kPolicyFileSuffix = ".velmorPolicy";
// These spaces go before and after the JSON in writePolicyFile, so the text that gets encrypted is
// 56 characters longer than the JSON itself.
constexpr std::size_t kPolicyPadding = 28;

// Every missing level, owner-only like the rest of the program's folders.
void createEditableDocumentFolders(const fs::path& folder)
{
    // The empty path ends the recursion for a relative path, whose topmost part has an empty
    // parent. For "/a/b/c" with only "/a" present, the calls climb to "/a", return there, and then
    // make "/a/b" and "/a/b/c" in that order.
    if (folder.empty() || fs::exists(folder)) {
        return;
    }
    createEditableDocumentFolders(folder.parent_path());
    fs::create_directory(folder);
    // Only folders made here are narrowed to the owner; one that already existed returned above
    // with its mode unchanged.
    fs::permissions(folder, fs::owner_all);
}

} // namespace

std::mutex EditableDocument::dialogMutex;

EditableDocumentPtr EditableDocument::make(const boost::shared_ptr<EditingManager>& manager, const NodePtr& node,
                                           const fs::path& filePath, bool copyData)
{
    // The copy must be on disk before the document is constructed: for a file node the constructor
    // reads the copy's write time and hash, and a missing file throws there. A caller that passes
    // copyData as false must have the copy in place already.
    if (copyData && !copyNodeData(node, filePath, false)) {
        return EditableDocumentPtr();
    }
    const boost::shared_ptr<EditableDocumentImpl> document
        = boost::make_shared<EditableDocumentImpl>(manager, node, filePath);
    // This waits until make_shared has finished, because enable_shared_from_this can hand out
    // references to the object only once a shared_ptr owns it.
    document->subscribeToNodeEvents();
    return document;
}

bool EditableDocument::copyNodeData(const NodePtr& node, const fs::path& filePath, bool skipPolicyFile)
{
    if (!node) {
        BOOST_THROW_EXCEPTION(Zyr::NullPointerException());
    }
    // Nothing on this system enforces the server's open-in rule on a plain
    // copy, so a node the policy keeps inside the program gets none.
    if (const boost::shared_ptr<const NodePolicy> policy = node->getPolicy()) {
        // A node without a policy passes; only a policy that denies open-in refuses, and it does
        // so before any folder or file is touched.
        if (!policy->getAllowOpenIn()) {
            ZYR_WARN(kEditableDocumentStaticsChannel,
                     "Opening {0} in other applications is not allowed by the security policy", *node);
            return false;
        }
    }
    const boost::shared_ptr<NodeDataHandle> handle = node->getNodeDataHandle();
    if (!handle) {
        return false;
    }
    const boost::shared_ptr<NodeData> data = handle->getData();
    if (!data || !data->isFilePresent()) {
        return false;
    }
    createEditableDocumentFolders(filePath.parent_path());
    if (!skipPolicyFile) {
        // The sidecar is dealt with before the content, so new data does not appear at the path
        // ahead of its policy file.
        writePolicyFile(node, filePath);
    }
    // The source is opened before the target is truncated, so if opening it throws, the content of
    // an earlier copy is still intact.
    const InputStreamPtr input = data->makeReadStream();
    boost::system::error_code error;
    if (fs::exists(filePath, error)) {
        // A read-only copy of an earlier checkout must be writable again.
        fs::permissions(filePath, fs::owner_read | fs::owner_write);
    }
    // File system and Boost exceptions from the writing become false, which askToRefresh turns
    // into an offer to try again; exceptions of other kinds pass through.
    try {
        const LocalStorage storage;
        // In place: an editor that holds the copy keeps the same file.
        storage.openWriteWithTruncate(Zyr::Crypto::KeyType::Unencrypted, filePath,
                                      [&storage, &input](const OutputStreamPtr& output) {
                                          storage.copyData(input, output);
                                      });
    } catch (const fs::filesystem_error&) {
        return false;
    } catch (const boost::exception&) {
        return false;
    }
    // The node counts milliseconds and the file system whole seconds, so 5999 becomes 5. This has
    // to follow the writing, which would set the time anew.
    fs::last_write_time(filePath, static_cast<std::time_t>(node->getBinaryLastModifiedTime() / 1000));
    // Downloaded content is never made executable.
    const bool readOnly = node->isWritableDefined() && !node->getWritable(true);
    fs::permissions(filePath, readOnly ? fs::owner_read : (fs::owner_read | fs::owner_write));
    return true;
}

// The permissions and their messages become one JSON text, which is padded and then encrypted
// under a key built from the copy's path. The same JSON therefore needs a different key for a copy
// at another path.
void EditableDocument::writePolicyFile(const NodePtr& node, const fs::path& copyPath)
{
    const boost::shared_ptr<Server> server = getApp()->getServer();
    // Having no server is an ordinary state and ends quietly, while a server without a security
    // policy breaks a precondition and throws.
    if (!server) {
        return;
    }
    const SecurityPolicyConstPtr securityPolicy = server->getSecurityPolicy();
    if (!securityPolicy) {
        BOOST_THROW_EXCEPTION(Zyr::NullPointerException());
    }
    const boost::shared_ptr<const NodePolicy> nodePolicy = securityPolicy->getNodePolicy(node);
    if (!nodePolicy) {
        return;
    }
    JsonWriter writer;
    writer.write("allowOpenIn", nodePolicy->getAllowOpenIn());
    writer.write("allowEmail", nodePolicy->getAllowEmail());
    writer.write("allowPrint", nodePolicy->getAllowPrint());
    writer.write("allowOpenInMessage", node->getOpenInMsg());
    writer.write("allowEmailMessage", node->getEmailMsg());
    writer.write("allowPrintMessage", node->getPrintMsg());

    // The key from the copy's path exactly as it is written.
    std::string key;
    try {
        key = RiVadidiziEncryptor::build(copyPath.string(), RiVadidiziEncryptor::KeyLength);
    } catch (const RiVadidiziEncryptor::KeyDerivationUnavailable&) {
        static std::atomic<bool> warned{false};
        // exchange returns the old value, so when several threads arrive together exactly one sees
        // false and logs. The flag lasts as long as the process.
        if (!warned.exchange(true)) {
            ZYR_WARN(kEditableDocumentStaticsChannel,
                     "Working copies are written without a policy file: the reader's key derivation is not "
                     "available (first copy {0})",
                     copyPath.string());
        }
        return;
    }
    const std::string text = std::string(kPolicyPadding, ' ') + writer.getString() + std::string(kPolicyPadding, ' ');
    // The storage is told to write unencrypted because the lambda already produces the encrypted
    // bytes, with an initialization vector generated for each write.
    LocalStorage().openWrite(Zyr::Crypto::KeyType::Unencrypted, policyFilePathFor(copyPath),
                             [key, text](const OutputStreamPtr& output) {
                                 RiVadidiziEncryptor::encryptToStream(
                                     key, RiVadidiziEncryptor::generateInitializationVector(), text, output->get());
                             });
}

fs::path EditableDocument::policyFilePathFor(const fs::path& copyPath)
{
    fs::path path = copyPath;
    // replace_extension drops the old extension, so it is passed back in front of the suffix:
    // "report.docx" gives "report.docx.velmorPolicy", not "report.velmorPolicy". A name without an
    // extension, "notes", gives "notes.velmorPolicy".
    path.replace_extension(copyPath.extension().string() + kPolicyFileSuffix);
    return path;
}

std::ostream& operator<<(std::ostream& out, const EditableDocument& document)
{
    const NodeIDPtr id = document.getNodeID();
    out << "EditableDocumnet(";
    // A document restored from an index entry can have an empty id; the comma then follows the
    // opening bracket directly.
    if (id) {
        out << *id;
    }
    return out << ", \"" << fs::path(document.getFilePath()) << "\")";
}

// This overload is preferred to Boost's own shared_ptr inserter, which would print the pointer's
// address instead of the document.
std::ostream& operator<<(std::ostream& out, const EditableDocumentPtr& document)
{
    if (!document) {
        return out << "EditableDocument(>>empty<<)";
    }
    return out << "EditableDocument(" << *document << ")";
}
