#pragma once
// PasteUserAction: pastes what a clipboard held when the action was made
// into a destination folder, after the user's confirmation. Nodes of the
// server become one server-side copy (copy, drag) or move (cut), followed
// through the user action framework; local files are added to the folder
// one by one on one worker-pool thread, in clipboard order, which stores
// and uploads them, and the paste reports UserActionStarted and
// UserActionFinished itself: succeeded only when every file was added, else
// with "Could not add " and the paths that were not.
//
// The nodes and files are fixed at construction; the clipboard's style is
// asked again whenever the paste is judged or run. Judging and execute run
// on the caller's thread.
//
// DropUserAction: the paste of a drag and drop, over the drag's clipboard;
// the user can switch it between copy and move.

#include "Keldar/Data/ActionOnMultipleFiles.h"
#include "Keldar/Data/ActionOnMultipleNodes.h"
#include "Keldar/Data/UserAction.h"
#include "Keldar/Util/ActionRequiringDestination.h"
#include "Keldar/Util/ActionRequiringMultiFileConfirmation.h"
#include "Keldar/Util/ActionWithInfo.h"
#include "Keldar/Util/ActionWithSettableClipboardActionStyle.h"
#include "Keldar/Util/ClipboardHelper.h"

#include <boost/filesystem/path.hpp>

#include <string>
#include <vector>

class PasteUserAction : public UserAction,
                        public ActionOnMultipleNodes,
                        public ActionOnMultipleFiles,
                        public ActionRequiringDestination,
                        public ActionRequiringMultiFileConfirmation,
                        public ActionWithInfo {
public:
    // The location path is not used.
    PasteUserAction(const boost::shared_ptr<Node>& destination, const std::string& locationPath,
                    const ClipboardHelperPtr& clipboard);

    // A folder destination known to be writable, then the node or the file
    // test.
    bool isReadyToOffer() override;
    // Not into one of the nodes itself; the server's move or copy rules.
    bool isViableNodePaste();
    // A destination that allows two-way sync, and every file a regular,
    // readable file (the first that is not is logged).
    bool isViableFilePaste();
    void executeImpl() override;

    void pasteNodes(const NodeList& nodes, const boost::shared_ptr<Node>& destination, ClipboardActionStyle style);
    void pasteFiles(const std::vector<boost::filesystem::path>& files, const boost::shared_ptr<Node>& destination,
                    ClipboardActionStyle style);
    // The copy (copy, drag) or move (cut) on the destination's server.
    boost::shared_ptr<ServerNodeAction> createServerAction(const NodeList& nodes,
                                                           const boost::shared_ptr<Node>& destination,
                                                           ClipboardActionStyle style);
    // Empty: the destination is chosen before the action is made.
    std::string getPromptTextForDestination() const override;

protected:
    ClipboardHelperPtr getClipboard() const { return clipboard_; }

private:
    // The clipboard's nodes and files, read once for every part that keeps them.
    PasteUserAction(const boost::shared_ptr<Node>& destination, const ClipboardHelperPtr& clipboard,
                    const NodeList& nodes, const std::vector<boost::filesystem::path>& files);

    ClipboardHelperPtr clipboard_;
};

class DropUserAction : public PasteUserAction, public ActionWithSettableClipboardActionStyle {
public:
    DropUserAction(const boost::shared_ptr<Node>& destination, const std::string& locationPath,
                   const ClipboardHelperPtr& clipboard);

    ClipboardActionStyle getClipboardActionStyle() const override;
    // Also makes the confirmation's verb "Move" for a cut, else "Copy".
    void setClipboardActionStyle(ClipboardActionStyle style) override;
    // The confirmation's title, so it follows the verb.
    std::string getDialogTitle() override;
    using ActionRequiringMultiFileConfirmation::getDialogTitle;
};
