#pragma once
// DocumentOpener: hands a checked-out working copy to another program, as
// the user interface asks on ViewEvents::OpenExternally. Only an
// EditableDocument's copy can be handed out, so only copies the editing
// manager made (and the policy allowed) leave the program.
//
// The desktop's default handler runs as "xdg-open <copy>", a program the
// user chose as "gio launch <desktop entry> <copy>": started with
// posix_spawnp from an argument vector, never through a shell, so the
// copy's name reaches the program as one argument whatever it holds. The
// child is reaped by Halvik's process launcher; the edit session does not depend on
// it (the watcher follows the copy's holders instead). Copies of a type
// that runs are refused: a program, library, script, installer, shortcut,
// runnable archive or desktop entry, or a sub-class of one in the system's
// MIME database (read through GIO), judged both by the copy's name and by
// its first bytes, either one enough. launchDefaultApplication starts the
// type's default application through GIO instead, so the editor's process
// can be followed. xdg-open answers only when it ends: when it says it
// found nothing to open the copy with, the caller hears so on the main
// thread.
//
// No state: any thread may call it.

#include "Keldar/Data/EditableDocument.h"

#include "Halvik/Async/Promise.h"

#include <functional>
#include <string>
#include <vector>

class DocumentOpener {
public:
    // The MIME types that are never handed out, with their sub-classes.
    static const std::vector<std::string>& executableTypes();

    // Starts the default handler for the copy; false, with an ERROR, when
    // the copy is refused or the program could not be started.
    static bool open(const EditableDocumentPtr& document);
    // Starts the default application of the copy's type through GIO and
    // gives its process id, a child of this process that is not reaped:
    // the caller follows and reaps it (the editor monitor does). 0 when the
    // copy was handed on without a process to follow: the application was
    // started by D-Bus activation, or the type has no default application
    // and the copy went to xdg-open as open does. -1 as open's false.
    // notOpened runs later, on the main thread, when xdg-open ended without
    // opening the copy (no handler, or the handler could not be started).
    static long launchDefaultApplication(const EditableDocumentPtr& document,
                                         std::function<void()> notOpened = {});
    // Starts the program of the desktop entry (a path or an entry name)
    // for the copy; false as for open.
    static bool openWith(const EditableDocumentPtr& document, const std::string& desktopEntry);

    // Whether the copy's type by its name, or by its content, is or
    // descends from one of executableTypes (JSON, a data format the
    // database files under JavaScript, excepted).
    static bool isExecutableType(const std::string& path);

private:
    static bool refused(const EditableDocumentPtr& document);
    // The started program's exit status; null when the copy was refused or
    // the program could not be started.
    static Halvik::PromisePtr<int> launch(const EditableDocumentPtr& document, std::vector<std::string> arguments);
    // launch without the check, for a caller that has made it.
    static Halvik::PromisePtr<int> spawn(const std::string& path, std::vector<std::string> arguments);
};
