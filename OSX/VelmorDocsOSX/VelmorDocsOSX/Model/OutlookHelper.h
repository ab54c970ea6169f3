#pragma once
// OutlookHelper: hands a document to Microsoft Outlook through its scripting
// interface. Linux has no Outlook and no scripting bridge to one, so there
// is never an application: outlookIsAvailable is false, the "Share" menu
// offers neither Outlook entry, and both operations do nothing. Mail goes
// through the desktop's compose-e-mail service instead (NodeItemOSXSharing).
//
// Class operations only, no state; any thread.

#include <optional>
#include <string>

class OutlookHelper {
public:
    // The scripting handle of an installed Outlook; never one here.
    struct Application {};

    static std::optional<Application> outlookApplication();
    static bool outlookIsAvailable();

    static void createEmailWithSubjectAndAttachmentAndContent(const std::string& subject,
                                                              const std::string& attachmentPath,
                                                              const std::string& content);
    static void addAttachmentToEmail(const std::string& attachmentPath);
};
