#pragma once
// WelcomeViewController: the home content of the main window, naming the
// current server configuration and its address, with a button that opens
// the address in the browser (only an http or https address: anything else
// stored there is never handed to the desktop's opener).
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

    // The labels from the current configuration ("-" without one).
    void setServerName();
    void openServerInBrowser();

    const std::string& serverName() const { return serverName_; }
    const std::string& serverURL() const { return serverURL_; }
    void setWorkspaceOpener(std::shared_ptr<Pontrel::WorkspaceOpener> opener);

    QLabel* serverLabel = nullptr;
    QLabel* serverURLLabel = nullptr;
    QPushButton* openInBrowserButton = nullptr;

private:
    std::unique_ptr<WelcomeViewControllerView> view_;
    std::string serverName_;
    std::string serverURL_;
    std::shared_ptr<Pontrel::WorkspaceOpener> opener_;
};
