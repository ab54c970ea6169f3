#pragma once
// NavigateDelegate: what the main window offers the views that navigate:
// show a path in the content area, give the search header a shown path,
// and leave search mode. The last two are optional: the defaults do
// nothing.
//
// Threads: the GUI thread only.

#include <memory>

namespace Pontrel {
class NodeItemPath;
}

class NavigateDelegate {
public:
    virtual ~NavigateDelegate() = default;
    virtual void nodeSelected(const std::shared_ptr<Pontrel::NodeItemPath>& path) = 0;
    virtual void updateSearchHeaderWithPath(const std::shared_ptr<Pontrel::NodeItemPath>&) {}
    virtual void exitSearch() {}
};
