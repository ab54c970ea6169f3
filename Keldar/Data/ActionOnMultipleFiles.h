/*
 * Keeps the local paths given at construction and hands them out by value, so callers may change
 * their copy without affecting the action.
 */
#pragma once
// ActionOnMultipleFiles: the local files an action works on.

#include <boost/filesystem/path.hpp>

#include <vector>

class ActionOnMultipleFiles {
public:
    explicit ActionOnMultipleFiles(std::vector<boost::filesystem::path> files) : files_(std::move(files)) {}
    virtual ~ActionOnMultipleFiles() = default;
    virtual std::vector<boost::filesystem::path> getFiles() const { return files_; }

private:
    std::vector<boost::filesystem::path> files_;
};
