#pragma once
// ChildListFilter: a data-store component that rewrites the child lists of
// the nodes of the classes it serves after they were made. The concrete
// filter fills its list of classes when it is made. Called from any thread.

#include "Keldar/Data/NodeClass.h"

#include <vector>

class ChildListFilter {
public:
    virtual ~ChildListFilter();
    // The rewritten list; never null (the next filter works on it).
    virtual NodeIDListPtr filterChildren(NodeIDPtr parent, const NodeIDList& children) = 0;
    // A copy of the served classes.
    virtual std::vector<NodeClass> getChildListFilterClasses();

protected:
    std::vector<NodeClass> childListFilterClasses;
};
