#pragma once
// A stored server address handed to the browser: only an http or https
// address with a host goes to the desktop's opener, which can start any
// program for other schemes; anything else is refused with a WARN.
//
// Threads: the GUI thread.

#include <string>

namespace Pontrel {
class WorkspaceOpener;
}

bool isWebAddress(const std::string& address);
// Whether it was handed over; the WARN names the channel.
bool openWebAddress(Pontrel::WorkspaceOpener& opener, const std::string& address, const char* channel);
