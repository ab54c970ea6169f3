/*
 * Pastes the clipboard's nodes or files into a destination folder. The constructor takes the lists
 * from the clipboard, isReadyToOffer checks them against the destination, and executeImpl sends
 * nodes to a server action or files to a worker thread. Nodes win over files in both the check and
 * the execution. The cut or copy style stays in the shared clipboard helper and is read again on
 * execution, which is how a drop can switch between moving and copying after construction.
 */
#include "Keldar/Data/PasteUserAction.h"

#include "Keldar/Data/CutCopyUserAction.h"
#include "Keldar/Data/Node.h"
#include "Keldar/Data/ServerNodeAction.h"
#include "Keldar/ServerModelImpl/NodePolicy.h"
#include "Ostrum/Debug/Channel.h"
#include "Ostrum/Debug/Debug.h"
#include "Ostrum/Task/WorkQueue.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <fmt/format.h>

#include <fstream>

namespace {

const char* const kPasteUserActionChannel = "PasteUserAction";

std::string pasteVerbOf(ClipboardActionStyle style)
{
    // Any style other than Cut reads as a copy, matching the choice createServerAction makes.
    return style == ClipboardActionStyle::Cut ? "Move" : "Copy";
}

std::string pasteQuoted(const boost::filesystem::path& path)
{
    return "\"" + path.string() + "\"";
}

} // namespace

// Reads the clipboard's lists once and delegates, so the node, file and confirmation bases all
// start from the same lists. The clipboard must not be null, and the location path is not used.
PasteUserAction::PasteUserAction(const boost::shared_ptr<Node>& destination, const std::string&,
                                 const ClipboardHelperPtr& clipboard)
    : PasteUserAction(destination, clipboard, clipboard->getNodes(), clipboard->getFiles())
{
}

PasteUserAction::PasteUserAction(const boost::shared_ptr<Node>& destination, const ClipboardHelperPtr& clipboard,
                                 const NodeList& nodes, const std::vector<boost::filesystem::path>& files)
    : UserAction("Paste"), ActionOnMultipleNodes(nodes), ActionOnMultipleFiles(files),
      ActionRequiringMultiFileConfirmation(pasteVerbOf(clipboard->getClipboardActionStyle()), "to",
                                           destination ? destination->getChannelPath() : std::string(), nodes,
                                           files, ""),
      ActionWithInfo(destination, clipboard), clipboard_(clipboard)
{
    setDestination(destination);
}

bool PasteUserAction::isReadyToOffer()
{
    const NodePtr destination = getDestination();
    // Unknown writability counts as not writable, so a paste is offered only on a definite yes.
    if (!destination || !destination->isFolder() || !destination->getWritable().value_or(false)) {
        return false;
    }
    return getNodes().empty() ? isViableFilePaste() : isViableNodePaste();
}

bool PasteUserAction::isViableNodePaste()
{
    const NodePtr destination = getDestination();
    const NodeList nodes = getNodes();
    for (const NodePtr& node : nodes) {
        // A folder can't be pasted into itself, so one match refuses the whole paste.
        if (node && destination && *node == *destination) {
            return false;
        }
    }
    return CutCopyUserAction::isServerMoveCopyViable(nodes, clipboard_->getClipboardActionStyle());
}

bool PasteUserAction::isViableFilePaste()
{
    const NodePtr destination = getDestination();
    const std::vector<boost::filesystem::path> files = getFiles();
    if (!destination || files.empty()) {
        return false;
    }
    const boost::shared_ptr<const NodePolicy> policy = destination->getPolicy();
    // Stricter than the writable check in isReadyToOffer, which can fall back to the node's stored
    // value: without a policy no files are accepted.
    if (!policy || !policy->getAllowTwoWaySync()) {
        return false;
    }
    for (const boost::filesystem::path& file : files) {
        boost::system::error_code error;
        // Passing an error code keeps status from throwing for a missing or unreachable path; such
        // a path is then simply not a regular file. One bad file refuses the whole paste.
        if (!boost::filesystem::is_regular_file(boost::filesystem::status(file, error))) {
            ZYR_WARN(kPasteUserActionChannel, "Can not paste {0} as it is not a regular file", pasteQuoted(file));
            return false;
        }
        // Opening the file is the test of read access; the temporary stream closes it again at
        // once. The file can still change before the paste, so pasteFiles handles failures of its
        // own.
        if (!std::ifstream(file.string(), std::ios::binary).is_open()) {
            ZYR_WARN(kPasteUserActionChannel, "Can not paste {0} as it is not a readable file", pasteQuoted(file));
            return false;
        }
    }
    return true;
}

void PasteUserAction::executeImpl()
{
    const ClipboardActionStyle style = clipboard_->getClipboardActionStyle();
    const NodeList nodes = getNodes();
    const std::vector<boost::filesystem::path> files = getFiles();
    // With two nodes and three files in the lists, only the two nodes are pasted.
    if (!nodes.empty()) {
        pasteNodes(nodes, getDestination(), style);
    } else if (!files.empty()) {
        pasteFiles(files, getDestination(), style);
    } else {
        ZYR_ERROR(kPasteUserActionChannel, "Paste invoked but there were no files or nodes in the clipboard");
    }
}

void PasteUserAction::pasteNodes(const NodeList& nodes, const boost::shared_ptr<Node>& destination,
                                 ClipboardActionStyle style)
{
    executeServerAction(createServerAction(nodes, destination, style));
}

// Builds the action on the destination's server, so the destination must not be null. Cut gives a
// move and every other style a copy.
boost::shared_ptr<ServerNodeAction> PasteUserAction::createServerAction(const NodeList& nodes,
                                                                        const boost::shared_ptr<Node>& destination,
                                                                        ClipboardActionStyle style)
{
    const boost::shared_ptr<Server> server = destination->getServerPtr();
    if (style == ClipboardActionStyle::Cut) {
        const auto move = boost::make_shared<MoveNodeChannelNodeAction>(server, nodes);
        move->setDestination(destination);
        return move;
    }
    const auto copy = boost::make_shared<CopyNodeChannelNodeAction>(server, nodes);
    copy->setDestination(destination);
    return copy;
}

void PasteUserAction::pasteFiles(const std::vector<boost::filesystem::path>& files,
                                 const boost::shared_ptr<Node>& destination, ClipboardActionStyle style)
{
    // Raised before the work is queued, so the start event comes ahead of the finish event the
    // worker raises.
    raiseUserActionStarted();
    // The shared pointer captured below keeps this action alive until the worker is done. The
    // style is captured by value, so a later change on the clipboard does not affect a paste under
    // way.
    const auto self = boost::static_pointer_cast<PasteUserAction>(userAction());
    WorkQueue::sharedInstance().performOnWorkerThread([self, files, destination, style] {
        std::vector<std::string> failed;
        for (const boost::filesystem::path& file : files) {
            // Stays false when addFile throws, so an exception and a refusal are both recorded as
            // failures and the loop goes on. If the second of three files fails, the other two are
            // still tried and the message names just that one.
            bool added = false;
            try {
                added = destination->addFile(file.string(), style == ClipboardActionStyle::Cut);
            } catch (...) {
                ZYR_LOG_EXCEPTION(kPasteUserActionChannel, "Adding a pasted file failed");
            }
            if (!added) {
                failed.push_back(file.string());
            }
        }
        // Result and message are set before the finish event, so its subscribers find them in
        // place.
        self->setSucceeded(failed.empty());
        if (!failed.empty()) {
            self->setErrorMessage(fmt::format("Could not add {0}", fmt::join(failed, ", ")));
        }
        self->raiseUserActionFinished();
    });
}

std::string PasteUserAction::getPromptTextForDestination() const
{
    return std::string();
}

DropUserAction::DropUserAction(const boost::shared_ptr<Node>& destination, const std::string& locationPath,
                               const ClipboardHelperPtr& clipboard)
    : PasteUserAction(destination, locationPath, clipboard)
{
}

ClipboardActionStyle DropUserAction::getClipboardActionStyle() const
{
    return getClipboard()->getClipboardActionStyle();
}

// Writes through to the clipboard helper, where executeImpl reads the style back. The verb was
// fixed at construction and has to change along with it: going from Copy to Cut turns "Copy" into
// "Move".
void DropUserAction::setClipboardActionStyle(ClipboardActionStyle style)
{
    getClipboard()->setClipboardActionStyle(style);
    setVerb(pasteVerbOf(style));
}

std::string DropUserAction::getDialogTitle()
{
    // The cast selects the confirmation base's title. A plain getDialogTitle() here would call
    // this method again without end.
    return static_cast<const ActionRequiringMultiFileConfirmation&>(*this).getDialogTitle();
}
