#pragma once
// SearchHeaderViewController: the bar above search results that runs the
// same search text again in another scope (everywhere, within the folder
// the search started in, on the server) and leaves search mode. The new
// result keeps the folder as its context, so scopes can be switched back
// and forth. A re-scope that yields no item (no data store, no search)
// keeps the current results and buttons.
//
// Threads: the GUI thread only.

#include <QtCore/QObject>

#include <memory>

class NavigateDelegate;
class QPushButton;
class QWidget;

namespace Pontrel {
class NodeItem;
}

class SearchHeaderViewController : public QObject {
public:
    SearchHeaderViewController();
    ~SearchHeaderViewController() override;

    QWidget* view() const;

    // Not owned: the main window, which owns this header.
    void setNavigate(NavigateDelegate* navigate) { navigate_ = navigate; }
    void setRootNode(std::shared_ptr<Pontrel::NodeItem> rootNode);
    const std::shared_ptr<Pontrel::NodeItem>& rootNode() const { return rootNode_; }
    // Takes effect at the next refresh of the buttons.
    void setAllowBrowse(bool allow) { allowServerBrowse_ = allow; }
    bool allowServerBrowse() const { return allowServerBrowse_; }

    void globalButtonSelected();
    void contextualButtonSelected();
    void serverButtonSelected();
    void closeSearch();
    void updateButtonState();

    QPushButton* closeButton = nullptr;
    QPushButton* contextualButton = nullptr;
    QPushButton* globalButton = nullptr;
    QPushButton* serverButton = nullptr;

private:
    void navigateTo(const std::shared_ptr<Pontrel::NodeItem>& item);

    std::unique_ptr<QWidget> view_;
    std::shared_ptr<Pontrel::NodeItem> rootNode_;
    bool allowServerBrowse_ = true;
    NavigateDelegate* navigate_ = nullptr;
};
