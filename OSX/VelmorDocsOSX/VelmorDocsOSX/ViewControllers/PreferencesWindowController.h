#pragma once
// PreferencesWindowController: the account the user is logged in with, the
// program's version and build, and the automatic sync switch, on two pages
// (sync, info) chosen by the toolbar. Filled from the current server each
// time the window is shown, starting from the layout's own positions and
// visibility, so the window never shows one account while its switch
// changes another, and no line moves twice. Only an http or https address
// goes to the browser.
//
// Threads: the GUI thread only.

#include <QtCore/QObject>
#include <QtCore/QRect>

#include <memory>
#include <string>
#include <vector>

class QAction;
class QActionGroup;
class QCheckBox;
class QLabel;
class QMainWindow;
class QPushButton;
class QStackedWidget;
class QToolBar;
class QWidget;
class ServerSectionView;

namespace Pontrel {
class WorkspaceOpener;
}

class PreferencesWindowController : public QObject {
public:
    PreferencesWindowController();
    ~PreferencesWindowController() override;

    // Made on the first showing.
    QMainWindow* window(bool load = false);
    // Fills the window from the current server and brings it to the front.
    void showWindow();

    void checkboxClicked();
    void syncTapped();
    void infoTapped();
    void manageTapped();
    std::string versionString() const;
    std::string buildNumber() const;
    static void centerField(QWidget* view);
    static void moveSectionUp(QWidget* view);

    bool demoServer() const { return demoServer_; }
    const std::string& serverURLStr() const { return serverURLStr_; }
    void setWorkspaceOpener(std::shared_ptr<Pontrel::WorkspaceOpener> opener);

    QToolBar* toolBar = nullptr;
    QActionGroup* pages = nullptr;
    QStackedWidget* tabs = nullptr;
    QCheckBox* autoUpdateButton = nullptr;
    QLabel* serverName = nullptr;
    QLabel* serverURL = nullptr;
    QLabel* userName = nullptr;
    QLabel* tenantName = nullptr;
    QLabel* appVersion = nullptr;
    QLabel* appBuild = nullptr;
    QPushButton* manageServer = nullptr;
    ServerSectionView* loggedInAsSection = nullptr;
    ServerSectionView* versionSection = nullptr;
    QWidget* serverTabView = nullptr;

private:
    void load();
    void windowDidLoad();
    void restoreLayout();

    struct Placed {
        QWidget* view;
        QRect frame;
        bool shown;
    };
    std::unique_ptr<QMainWindow> window_;
    std::vector<Placed> layout_;
    bool demoServer_ = false;
    std::string serverURLStr_;
    std::shared_ptr<Pontrel::WorkspaceOpener> opener_;
};
