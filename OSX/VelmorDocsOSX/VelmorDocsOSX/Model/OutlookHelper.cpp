/*
 * Each operation asks outlookApplication first, and its empty result stops the work before any
 * mail is made.
 */
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/OutlookHelper.h"

#include <boost/filesystem/path.hpp>

std::optional<OutlookHelper::Application> OutlookHelper::outlookApplication()
{
    return std::nullopt;
}

bool OutlookHelper::outlookIsAvailable()
{
    return outlookApplication().has_value();
}

void OutlookHelper::createEmailWithSubjectAndAttachmentAndContent(const std::string&, const std::string&,
                                                                  const std::string&)
{
    if (!outlookApplication()) {
        return;
    }
}

// Passes the guard only with an application, then delegates to the mail creation above with the
// bare file name as subject and an empty body: /tmp/plan.pdf would give plan.pdf.
void OutlookHelper::addAttachmentToEmail(const std::string& attachmentPath)
{
    if (!outlookApplication()) {
        return;
    }
    // With no message being written: a new one named after the file.
    createEmailWithSubjectAndAttachmentAndContent(boost::filesystem::path(attachmentPath).filename().string(),
                                                  attachmentPath, std::string());
}
