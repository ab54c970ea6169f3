#pragma once
// ActionRequiringMultiFileConfirmation: the confirmation of an action over
// nodes or local files, worded from their counts ("Delete 2 documents &
// 1 folder from 'Team'?"). Nodes, when there are any, are counted instead
// of the files; a file path is counted by what the file system says it is
// (a missing one counts as neither; any other failure to examine it throws
// the file system's exception).

#include "Keldar/Data/ActionOnMultipleNodes.h"
#include "Keldar/Util/ActionRequiringConfirmation.h"

#include <boost/filesystem/path.hpp>

#include <functional>
#include <string>
#include <vector>

class ActionRequiringMultiFileConfirmation : public ActionRequiringConfirmation {
public:
    ActionRequiringMultiFileConfirmation(const std::string& verb, const std::string& preposition,
                                         const std::string& location, NodeList nodes,
                                         std::vector<boost::filesystem::path> files, const std::string& extraText);

    std::string getDescriptionText() const override;
    std::string getDialogTitle() const override;
    using ActionRequiringConfirmation::getDialogTitle;

    int getFilesCount() const;
    int getFoldersCount() const;
    // The first node's title, else the first file's name, else empty.
    std::string getFirstFileOrFolderName() const;
    // Whether going ahead may overwrite something at the destination;
    // nothing sets it yet, so it stays false.
    bool getMayCauseOverwrite() const { return mayCauseOverwrite_; }

    std::string getVerb() const { return verb_; }
    void setVerb(const std::string& verb) { verb_ = verb; }

private:
    int getCount(const std::function<bool(const Node&)>& nodeTest,
                 const std::function<bool(const boost::filesystem::path&)>& pathTest) const;

    std::string verb_;
    std::string preposition_;
    std::string extraText_;
    std::vector<boost::filesystem::path> files_;
    NodeList nodes_;
    bool mayCauseOverwrite_ = false;
};
