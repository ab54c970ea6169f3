#pragma once
// WelcomeViewController: the home content of the main window, naming the
// current server configuration and its address, with a button that opens
// the address in the browser (only an http or https address: anything else
// stored there is never handed to the desktop's opener). While the current
// server is offline it says so instead of "connected" and offers to
// reconnect, as the sync strip does: a sync request, whose first step
// checks the server. It follows the server's online and offline events
// from its construction on.
//
// Threads: the GUI thread only.

#include <QtCore/QObject>

#include <memory>
#include <string>

class QLabel;
class QPushButton;
class QWidget;
class WelcomeViewControllerView;

namespace Pontrel {
class WorkspaceOpener;
}

class WelcomeViewController : public QObject {
public:
    WelcomeViewController();
    ~WelcomeViewController() override;

    QWidget* view() const;

    // The labels from the current configuration ("-" without one) and the
    // current server's online state.
    void setServerName();
    void openServerInBrowser();
    // Asks the current data store's sync controller for a sync, if it
    // takes one.
    void reconnect();
    // Whether the labels say the server is offline.
    bool showsOffline() const { return offline_; }

    const std::string& serverName() const { return serverName_; }
    const std::string& serverURL() const { return serverURL_; }
    void setWorkspaceOpener(std::shared_ptr<Pontrel::WorkspaceOpener> opener);

    QLabel* serverLabel = nullptr;
    QLabel* serverURLLabel = nullptr;
    QPushButton* openInBrowserButton = nullptr;
    QPushButton* reconnectButton = nullptr;

private:
    void subscribe();

    std::unique_ptr<WelcomeViewControllerView> view_;
    std::string serverName_;
    std::string serverURL_;
    bool offline_ = false;
    std::shared_ptr<Pontrel::WorkspaceOpener> opener_;
};
