#pragma once
// AddToLibraryUserAction: adds a node to a device library after checking
// the library's size limit with the server. An addition within the limit
// of at most 50 MiB, or to a new library (id 0), goes ahead at once; a
// larger one, or one that reaches or exceeds the limit, stores a warning
// (getTitle, getText) and raises UserActionInteractionRequired; once the
// user has confirmed, the next execute adds without asking the server
// again. A cap the server did not give counts as no limit. The outcome is
// reported by the wrapped AddToLibraryAction, not by user-action events.
//
// execute runs on the caller's thread; the size answer arrives on the
// request layer's thread, which writes the warning before raising the
// event.

#include "Keldar/Data/ActionOnSingleNode.h"
#include "Keldar/Data/UserAction.h"
#include "Keldar/Util/ActionRequiringConfirmation.h"
#include "Keldar/Util/ActionWithInfo.h"

#include <cstdint>
#include <mutex>
#include <string>

class AddToLibraryAction;

class AddToLibraryUserAction : public UserAction,
                               public ActionOnSingleNode,
                               public ActionRequiringConfirmation,
                               public ActionWithInfo {
public:
    AddToLibraryUserAction(const boost::shared_ptr<Node>& node, long long libraryId, const std::string& displayName);

    // Not ready: logged and dropped. A new library or a confirmed action:
    // added at once. Otherwise the size check decides.
    void execute() override;
    // A file or folder, an online current server whose policy allows
    // advanced library management.
    bool isReadyToOffer() override;
    void executeImpl() override;

    // What the size check decided, from the node's, the library's and the
    // cap's sizes in bytes (a cap below 0: no known limit).
    void onNodeSize(std::int64_t nodeSize, std::int64_t librarySize, std::int64_t librarySizeCap);

    using ActionRequiringConfirmation::getDialogTitle;
    // "Confirm Add To Library"
    std::string getDialogTitle() const override;
    std::string getDescriptionText() const override;
    // The warning of the size check; empty before one.
    std::string getTitle() const override;
    std::string getText() const override;

private:
    boost::shared_ptr<AddToLibraryAction> add_;
    mutable std::mutex warningMutex_;
    std::string warningTitle_;
    std::string warningText_;
};
