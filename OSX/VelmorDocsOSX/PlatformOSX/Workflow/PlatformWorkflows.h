#pragma once
// Registers this platform's login and browse workflows as the makers of
// LoginWorkflow::construct and PathWorkflow::construct. The program calls it
// before Application::init, since the workflow machine's states make their
// workflows when it is built. Any thread.

namespace PlatformWorkflows {

void registerMakers();

} // namespace PlatformWorkflows
