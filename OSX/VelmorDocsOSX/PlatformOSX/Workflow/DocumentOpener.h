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
// it (the watcher follows the copy's holders instead). Copies whose type is
// executable (programs, libraries, shell scripts, desktop entries) are
// refused.
//
// No state: any thread may call it.

#include "Keldar/Data/EditableDocument.h"

#include <string>
#include <vector>

class DocumentOpener {
public:
    // The MIME types that are never handed out.
    static const std::vector<std::string>& executableTypes();

    // Starts the default handler for the copy; false, with an ERROR, when
    // the copy is refused or the program could not be started.
    static bool open(const EditableDocumentPtr& document);
    // Starts the program of the desktop entry (a path or an entry name)
    // for the copy; false as for open.
    static bool openWith(const EditableDocumentPtr& document, const std::string& desktopEntry);

    // Whether the copy's type, by its name, is one of executableTypes.
    static bool isExecutableType(const std::string& path);

private:
    static bool launch(const EditableDocumentPtr& document, std::vector<std::string> arguments);
};
