#pragma once
// UserAction: the base of the commands the user gives on nodes or local
// files (create folder, rename, delete, cut, copy, paste, ...). This part
// holds the display name, the readiness question each command answers and
// the wording of item counts that confirmations and titles are built from.
// Events about a user action use its identity (HasHashCode) as their
// object hash.

#include "Keldar/Data/ActionBase.h"
#include "Ostrum/HashCode.h"

#include <string>

class UserAction : public ActionBase, public HasHashCode {
public:
    explicit UserAction(std::string name) : name_(std::move(name)) {}

    std::string name() const override { return name_; }
    std::string icon() const override { return std::string(); }
    // Whether the command may be offered and run now.
    virtual bool isReadyToOffer() = 0;

    // "" for 0; the singular word for 1, the plural otherwise; with the
    // number first ("3 documents") when asked.
    static std::string describeCount(int count, const std::string& singular, const std::string& plural,
                                     bool withNumber);
    // "2 documents & 1 folder", "folders", "" ...
    static std::string describeFilesAndFolders(int files, int folders, bool withNumber);

private:
    std::string name_;
};
