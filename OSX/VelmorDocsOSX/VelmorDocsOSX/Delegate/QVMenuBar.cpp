/*
 * Builds the menus through one helper that stamps each action with its command, so building,
 * lookup, validation and execution all work from the same list of actions. A triggered action goes
 * through run to dispatch and on to the delegate, and every action is validated again afterwards.
 * An event filter on the application covers the ways in that open no menu, such as a shortcut or a
 * watched window appearing. Actions start disabled, so a validation pass has to happen before a
 * command can run.
 */
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Delegate/QVMenuBar.h"

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Delegate/QVAppDelegate.h"

#include "Ostrum/Debug/Debug.h"
#include "Pontrel/ModelExtensions/Forms/Localized.h"

#include <QtCore/QEvent>
#include <QtGui/QAction>
#include <QtGui/QKeyEvent>
#include <QtGui/QKeySequence>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

#include <algorithm>

// The bar is created without a parent, so this object owns it until a window adopts it; the
// destructor decides by that same parent.
QVMenuBar::QVMenuBar(QVAppDelegate& delegate) : delegate_(delegate), bar_(new QMenuBar())
{
    QMenu& file = *bar_->addMenu(QString::fromStdString(Pontrel::localized("osx.menu.file")));
    add(file, MenuCommand::createFolder, "osx.menu.newFolder")->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+N")));
    add(file, MenuCommand::rename, "osx.menu.rename")->setShortcut(QKeySequence(Qt::Key_F2));
    file.addSeparator();
    add(file, MenuCommand::preview, "osx.menu.preview");
    add(file, MenuCommand::openExternally, "osx.menu.openExternally")->setShortcut(QKeySequence::Open);
    add(file, MenuCommand::togglePreviewPanel, "Open Preview")->setShortcut(QKeySequence(QStringLiteral("Ctrl+Y")));
    file.addSeparator();
    QAction* preferences = add(file, MenuCommand::preferences, "osx.menu.preferences");
    preferences->setShortcut(QKeySequence::Preferences);
    preferences->setMenuRole(QAction::PreferencesRole);
    file.addSeparator();
    QAction* quit = add(file, MenuCommand::quit, "osx.menu.quit");
    // Ctrl+Q whatever the desktop theme: some (a Windows-like scheme, the
    // offscreen platform) bind no quit key of their own.
    QList<QKeySequence> quitKeys = QKeySequence::keyBindings(QKeySequence::Quit);
    // The platform's own quit keys stay in the list; the test only keeps Ctrl+Q from being entered
    // twice where the platform already binds it.
    if (!quitKeys.contains(QKeySequence(Qt::CTRL | Qt::Key_Q))) {
        quitKeys.append(QKeySequence(Qt::CTRL | Qt::Key_Q));
    }
    quit->setShortcuts(quitKeys);
    quit->setMenuRole(QAction::QuitRole);

    QMenu& edit = *bar_->addMenu(QString::fromStdString(Pontrel::localized("osx.menu.edit")));
    add(edit, MenuCommand::cut, "osx.menu.cut")->setShortcut(QKeySequence::Cut);
    add(edit, MenuCommand::copy, "osx.menu.copy")->setShortcut(QKeySequence::Copy);
    add(edit, MenuCommand::paste, "osx.menu.paste")->setShortcut(QKeySequence::Paste);
    add(edit, MenuCommand::deleteItem, "osx.menu.delete")->setShortcut(QKeySequence::Delete);

    QMenu& help = *bar_->addMenu(QString::fromStdString(Pontrel::localized("osx.menu.help")));
    add(help, MenuCommand::knowledgeBase, "osx.menu.knowledgeBase");
    add(help, MenuCommand::iOSVersion, "osx.menu.iOSVersion");
    add(help, MenuCommand::androidVersion, "osx.menu.androidVersion");

    for (QMenu* menu : {&file, &edit, &help}) {
        connect(menu, &QMenu::aboutToShow, this, [this] { validateAll(); });
    }
    // A key equivalent is matched only after its item is validated again:
    // the override request comes before the shortcut map is asked.
    if (qApp) {
        // Installed on the application, the filter sees the events of every object in the GUI
        // thread, which is why eventFilter has to pick out the few it cares about.
        qApp->installEventFilter(this);
    }
}

QVMenuBar::~QVMenuBar()
{
    // A bar with a parent is deleted by that parent, so deleting it here too would free it twice.
    // If the parent has already gone, the QPointer reads null and nothing is done.
    if (bar_ && !bar_->parent()) {
        delete bar_.data();
    }
    if (qApp) {
        qApp->removeEventFilter(this);
    }
}

QMenuBar* QVMenuBar::bar() const
{
    return bar_;
}

QAction* QVMenuBar::add(QMenu& menu, MenuCommand command, const char* key)
{
    // The menu owns the action, so actions_ holds QPointers that turn null when the menu is
    // destroyed; each loop over them checks for that.
    QAction* action = menu.addAction(QString::fromStdString(Pontrel::localized(key)));
    action->setData(static_cast<int>(command));
    // Until the first validation nothing runs.
    action->setEnabled(false);
    connect(action, &QAction::triggered, this, [this, command] { run(command); });
    actions_.emplace_back(action);
    return action;
}

// Returns null when no living action carries the command.
QAction* QVMenuBar::action(MenuCommand command) const
{
    for (const QPointer<QAction>& action : actions_) {
        if (action && commandOf(*action) == command) {
            return action;
        }
    }
    return nullptr;
}

MenuCommand QVMenuBar::commandOf(const QAction& action)
{
    // An action without data reads as 0, which is MenuCommand::rename, so pass only actions made
    // by add.
    return static_cast<MenuCommand>(action.data().toInt());
}

void QVMenuBar::validateAll()
{
    for (const QPointer<QAction>& action : actions_) {
        if (!action) {
            continue;
        }
        // Starting from false means an action whose validation throws ends up disabled, and the
        // loop still goes on to the remaining ones.
        bool enabled = false;
        try {
            enabled = delegate_.validateMenuItem(*action);
        } catch (...) {
            ZYR_LOG_EXCEPTION("QVAppDelegate", "Menu validation failed");
        }
        action->setEnabled(enabled);
    }
}

void QVMenuBar::watchVisibilityOf(QObject* window)
{
    // Null and repeated windows are ignored. An entry whose window is destroyed becomes null and
    // so matches no later event.
    if (!window || std::find(watched_.begin(), watched_.end(), window) != watched_.end()) {
        return;
    }
    watched_.emplace_back(window);
}

bool QVMenuBar::isKeyEquivalent(const QKeyEvent& key) const
{
    // Holds a single key press with its modifiers, so Ctrl+Shift+N finds the new folder action
    // while Ctrl+N does not match it.
    const QKeySequence pressed(key.keyCombination());
    for (const QPointer<QAction>& action : actions_) {
        if (action && action->shortcuts().contains(pressed)) {
            return true;
        }
    }
    return false;
}

bool QVMenuBar::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        if (isKeyEquivalent(*static_cast<QKeyEvent*>(event))) {
            validateAll();
        }
        break;
    case QEvent::Show:
    case QEvent::Hide:
        if (std::find(watched_.begin(), watched_.end(), watched) != watched_.end()) {
            validateAll();
        }
        break;
    default:
        break;
    }
    // The base class returns false, so the event still reaches its target and the shortcut is then
    // matched against the fresh enabled states.
    return QObject::eventFilter(watched, event);
}

void QVMenuBar::run(MenuCommand command)
{
    // Exceptions stop here because Qt does not support them passing through its signal delivery.
    // Since the catch does not return, the validation below also runs after a failed command.
    try {
        dispatch(command);
    } catch (...) {
        ZYR_LOG_EXCEPTION("QVAppDelegate", "Menu command failed");
    }
    // What the command did (a cut, a shown window) may change the answers.
    validateAll();
}

void QVMenuBar::dispatch(MenuCommand command)
{
    // There is no default case, so a compiler that checks enum switches can point out a new
    // MenuCommand that has no call here.
    switch (command) {
    case MenuCommand::rename: delegate_.rename(); break;
    case MenuCommand::createFolder: delegate_.createFolder(); break;
    case MenuCommand::copy: delegate_.copy(); break;
    case MenuCommand::cut: delegate_.cut(); break;
    case MenuCommand::deleteItem: delegate_.deleteMenuAction(); break;
    case MenuCommand::paste: delegate_.paste(); break;
    case MenuCommand::preview: delegate_.preview(); break;
    case MenuCommand::openExternally: delegate_.openExternally(); break;
    case MenuCommand::togglePreviewPanel: delegate_.togglePreviewPanel(); break;
    case MenuCommand::preferences: delegate_.preferencesMenuItemSelected(); break;
    case MenuCommand::quit: delegate_.quit(); break;
    case MenuCommand::knowledgeBase: delegate_.kbMenuItemSelected(); break;
    case MenuCommand::iOSVersion: delegate_.iOSVersionMenuItemSelected(); break;
    case MenuCommand::androidVersion: delegate_.androidVersionMenuItemSelected(); break;
    }
}
