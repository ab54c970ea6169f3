#pragma once
// A stored server address handed to the browser: only an http or https
// address with a host goes to the desktop's opener, which can start any
// program for other schemes; anything else is refused with a WARN.
// The opener reports later whether a browser started; when none did (the
// opener failed or ended with a failure status), a box on the GUI thread
// says that the page could not be opened and shows its address, selectable
// and with a button that copies it, so the user can open it by hand.
//
// Threads: the GUI thread.

#include <string>

namespace Pontrel {
class WorkspaceOpener;
}

bool isWebAddress(const std::string& address);
// Whether it was handed over; the WARN names the channel.
bool openWebAddress(Pontrel::WorkspaceOpener& opener, const std::string& address, const char* channel);

// The box that says the page at the address could not be opened; modal,
// through the alert manager. Its texts, for tests.
void showPageNotOpened(const std::string& address);
extern const char* const kPageNotOpenedTitle;
extern const char* const kPageNotOpenedCopyButton;
