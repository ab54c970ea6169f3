#pragma once
// ClipboardHelper: the core's interface to the platform's clipboard (the
// general pasteboard for cut, copy and paste, the drag's pasteboard for a
// drop). The platform layer implements it; the clipboard actions keep one.

#include <boost/filesystem/path.hpp>
#include <boost/shared_ptr.hpp>

#include <deque>
#include <vector>

class Node;

// How the clipboard's contents were put there.
enum class ClipboardActionStyle : int { Cut = 0, Copy = 1, Drag = 2 };

class ClipboardHelper {
public:
    // Replaces the contents.
    virtual void set(std::deque<boost::shared_ptr<Node>> nodes, bool serverMoveCopyViable,
                     bool externalDestinationAllowed, ClipboardActionStyle style) = 0;
    // Empty when the clipboard holds no nodes.
    virtual std::deque<boost::shared_ptr<Node>> getNodes() const = 0;
    virtual bool hasNodes() const { return !getNodes().empty(); }
    virtual std::vector<boost::filesystem::path> getFiles() const = 0;
    virtual ClipboardActionStyle getClipboardActionStyle() const = 0;
    virtual void setClipboardActionStyle(ClipboardActionStyle style) = 0;
    virtual ~ClipboardHelper() = default;
};

using ClipboardHelperPtr = boost::shared_ptr<ClipboardHelper>;
