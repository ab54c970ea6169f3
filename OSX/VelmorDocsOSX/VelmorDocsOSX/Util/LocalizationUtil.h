#pragma once
// LocalizationUtil: replaces the localisation keys a built view, window or
// toolbar carries by their texts. A text is replaced only when it and its
// lookup are both non-empty; a key without an entry comes back as itself,
// so it stays. Labels, line edits, button titles, tab labels and the header
// texts of tree views (the outline) are keys; tool tips, placeholders and
// menus are left as they are.
//
// Threads: the GUI thread only.

#include <functional>
#include <string>

class QToolBar;
class QWidget;

class LocalizationUtil {
public:
    using Lookup = std::function<std::string(const std::string&)>;

    // The view's descendants depth first (children before their parent),
    // then the view; nothing for none.
    static void localizeView(QWidget* view);
    // The title set to its lookup whatever it is, then the content.
    static void localizeWindow(QWidget* window);
    // Each action's text.
    static void localizeToolbar(QToolBar* toolbar);

    // The lookup in use: the bridge's strings table unless one is set; an
    // empty function restores it. For tests.
    static void setLookup(Lookup lookup);
};
