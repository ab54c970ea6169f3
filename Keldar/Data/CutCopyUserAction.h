#pragma once
// CutCopyUserAction: puts a selection of nodes on a clipboard with a style
// (cut, copy or drag), together with two answers worked out now: whether
// the server can move or copy the nodes, and whether they may be pasted
// outside the program. It raises no event of its own. Runs on the caller's
// thread.

#include "Keldar/Data/ActionOnMultipleNodes.h"
#include "Keldar/Data/UserAction.h"
#include "Keldar/Util/ClipboardHelper.h"

class CutCopyUserAction : public UserAction, public ActionOnMultipleNodes {
public:
    // "Cut", "Copy" or "Drag" by style.
    CutCopyUserAction(NodeList nodes, ClipboardActionStyle style, ClipboardHelperPtr clipboard);

    // An online server of 4.0.0 or later, and every node a channel node
    // whose policy allows the copy (copy, drag) or, for a cut, the move of
    // a node that has a channel parent. False for an empty list.
    static bool isServerMoveCopyViable(const NodeList& nodes, ClipboardActionStyle style);
    // Every node a file whose policy allows opening it in other
    // applications, and not a cut.
    bool isExternalDestinationAllowed() const;
    bool isReadyToOffer() override;
    // Records the nodes, the two answers and the style on the clipboard.
    void executeImpl() override;
    ClipboardActionStyle getStyle() const { return style_; }

private:
    ClipboardActionStyle style_;
    ClipboardHelperPtr clipboard_;
};
