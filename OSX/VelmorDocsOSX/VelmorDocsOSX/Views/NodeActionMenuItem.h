#pragma once
// NodeActionMenuItem: a menu entry that owns its action's wrapper (and so
// the core action) for the menu's life. Its text is the action's name, it is
// enabled when the action was ready to offer at creation, and choosing it
// runs the action.
//
// Threads: the GUI thread only.

#include <QtGui/QAction>

#include <memory>

class NodeActionWrapperOSX;

class NodeActionMenuItem : public QAction {
public:
    explicit NodeActionMenuItem(std::shared_ptr<NodeActionWrapperOSX> action, QObject* parent = nullptr);

    const std::shared_ptr<NodeActionWrapperOSX>& retainedAction() const { return retainedAction_; }

private:
    const std::shared_ptr<NodeActionWrapperOSX> retainedAction_;
};
