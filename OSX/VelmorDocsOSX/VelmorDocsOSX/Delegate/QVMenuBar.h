#pragma once
// QVMenuBar: the File, Edit and Help menus of the main window. Each action
// carries its MenuCommand and calls the delegate's command of that name.
// Qt fires the shortcut of an enabled action without asking first, so the
// enabled states (and the preview toggle's title) are recomputed through
// the delegate's validateMenuItem before a menu shows and whenever the
// delegate says its answers may have changed (selection, login, logout,
// the preview window shown or hidden).
//
// Threads: the GUI thread only.

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <vector>

class QAction;
class QKeyEvent;
class QMenu;
class QMenuBar;
class QVAppDelegate;

enum class MenuCommand {
    rename,
    createFolder,
    copy,
    cut,
    deleteItem,
    paste,
    preview,
    openExternally,
    togglePreviewPanel,
    preferences,
    quit,
    knowledgeBase,
    iOSVersion,
    androidVersion,
};

class QVMenuBar : public QObject {
public:
    explicit QVMenuBar(QVAppDelegate& delegate);
    ~QVMenuBar() override;

    // The bar; its owner is the window it is set on.
    QMenuBar* bar() const;
    QAction* action(MenuCommand command) const;
    static MenuCommand commandOf(const QAction& action);

    // Every action's state from the delegate's validation.
    void validateAll();
    // The window whose showing and hiding revalidates; watched once.
    void watchVisibilityOf(QObject* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* add(QMenu& menu, MenuCommand command, const char* key);
    bool isKeyEquivalent(const QKeyEvent& key) const;
    void run(MenuCommand command);
    void dispatch(MenuCommand command);

    QVAppDelegate& delegate_;
    QPointer<QMenuBar> bar_;
    std::vector<QPointer<QAction>> actions_;
    std::vector<QPointer<QObject>> watched_;
};
