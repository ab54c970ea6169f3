#pragma once
// ChildListFilter: a data-store component that rewrites the child lists of
// the nodes of the classes it serves after they were made. The concrete
// filter fills its list of classes when it is made. Called from any thread.

#include "Keldar/Data/NodeClass.h"

#include <vector>

class ChildListFilter {
public:
    ChildListFilter() = default;
    ChildListFilter(const ChildListFilter&) = delete;
    ChildListFilter& operator=(const ChildListFilter&) = delete;
    virtual ~ChildListFilter();
    // The rewritten list; never null (the next filter works on it).
    virtual NodeIDListPtr filterChildren(NodeIDPtr parent, const NodeIDList& children) = 0;
    // A copy of the served classes.
    virtual std::vector<NodeClass> getChildListFilterClasses();

    // Appends a class, duplicates included. Call it from the constructor:
    // the factory reads the list only when the component is registered.
    void registerAsChildListFilter(const NodeClass& nodeClass);

protected:
    std::vector<NodeClass> childListFilterClasses;
};
