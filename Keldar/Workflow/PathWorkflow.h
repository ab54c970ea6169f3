#pragma once
// PathWorkflow: the browse state's workflow. It runs searches on the
// current data store's search factory and hands their nodes to the
// platform's display operations, creates workspaces, and leaves closing
// paths and menu navigation to the platform.
//
// The platform layer supplies the concrete class: at start-up it registers
// a maker, which construct() calls (tests register doubles the same way).
// The operations run on the caller's thread and read the data store or the
// server afresh at each call.

#include "Keldar/Workflow/SearchableWorkflow.h"

#include <functional>
#include <string>

class PathWorkflow : public SearchableWorkflow {
public:
    // construct() was called before the platform registered its maker.
    class NoPlatformWorkflow : public BrowseWorkflowException {
    public:
        using BrowseWorkflowException::BrowseWorkflowException;
    };

    using Maker = std::function<boost::shared_ptr<PathWorkflow>()>;

    ~PathWorkflow() override = default;

    // Below the node: the search's node goes to the contextual display. A
    // node that can carry no contextual search (no thread, no search, not a
    // library) is logged on "PathWorkflow" and the term stays as it was.
    // Without a data store nothing happens.
    void performSearch(const std::wstring& query, boost::shared_ptr<Node> context) override;
    // Over everything: the search's node goes to the global display. Without
    // a data store nothing happens.
    void performSearch(const std::wstring& query) override;

    virtual void close(boost::shared_ptr<NodeIDList> path) = 0;
    virtual void closeAll() = 0;
    virtual void menuBack() = 0;

    // The UTF-8 forms, for the C interface; they reach the wide overrides.
    void performSearch(const std::string& query, boost::shared_ptr<Node> context);
    void performSearch(const std::string& query);
    void setSearchTerm(const std::string& term);
    // A workspace of that name, unchanged (empty or repeated names too), in
    // the current data store; saved at once.
    void addWorkspace(const std::string& name);

    // A new workflow of the platform's class; NoPlatformWorkflow before a
    // maker is registered.
    static boost::shared_ptr<PathWorkflow> construct();
    // Registers the platform's maker, replacing any earlier one; an empty
    // maker unregisters. Any thread.
    static void setMaker(Maker maker);
};

using PathWorkflowPtr = boost::shared_ptr<PathWorkflow>;
