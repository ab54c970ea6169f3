#pragma once
// Renameable: an action that takes a new name from the user. The user
// interface asks nameIsValid about a proposed text before it calls
// setNewName; execute uses the stored name unchanged. Owned and destroyed
// through the action's NodeAction base, hence no virtual destructor here.

#include <string>

class Renameable {
public:
    // Stores the text unchanged: no trimming, no check.
    virtual void setNewName(const std::string& name) = 0;
    virtual bool nameIsValid(const std::string& name) = 0;

protected:
    ~Renameable() = default;
};
