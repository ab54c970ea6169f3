#include "Keldar/Data/UserAction.h"

#include <fmt/format.h>

std::string UserAction::describeCount(int count, const std::string& singular, const std::string& plural,
                                      bool withNumber)
{
    if (count == 0) {
        return std::string();
    }
    const std::string& word = count == 1 ? singular : plural;
    return withNumber ? fmt::format("{0} {1}", count, word) : word;
}

std::string UserAction::describeFilesAndFolders(int files, int folders, bool withNumber)
{
    const std::string documents = describeCount(files, "document", "documents", withNumber);
    const std::string directories = describeCount(folders, "folder", "folders", withNumber);
    if (!documents.empty() && !directories.empty()) {
        return documents + " & " + directories;
    }
    return documents + directories;
}
