/*
 * Both results return at once, leaving the event unread and no state changed.
 */
#include "OSX/VelmorDocsOSX/PlatformOSX/Workflow/LoginWorkflowOSX.h"

void LoginWorkflowOSX::showLogin() {}

void LoginWorkflowOSX::showLoginStatus(const LoginStatus::LoginSuccess&) {}

void LoginWorkflowOSX::showLoginStatus(const LoginStatus::LoginFailure&) {}
