#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Model/OutlookHelper.h"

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

void OutlookHelper::addAttachmentToEmail(const std::string& attachmentPath)
{
    if (!outlookApplication()) {
        return;
    }
    createEmailWithSubjectAndAttachmentAndContent(attachmentPath, attachmentPath, std::string());
}
