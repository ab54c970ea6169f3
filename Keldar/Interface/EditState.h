#pragma once
// EditState: the record of an unfinished edit in a library (the node being
// edited and where it is to be saved), kept in a file of its own so that the
// browser can return the user to it when the data store opens again. The
// file is a Boost text archive of boost::optional<EditingInLibrary>,
// written through LocalStorage with the node-state key type (encrypted when
// the policy asks) and replaced whole: a new file beside it, then a rename,
// so a reader finds the old record or the new one, never a part.
//
// Construction loads the file; nothing is written until save or clear. Load
// and save never throw: a failure is logged on "EditState" and the record
// (or the file) keeps what it had. No locking: one thread at a time.

#include <boost/filesystem/path.hpp>
#include <boost/optional.hpp>
#include <boost/shared_ptr.hpp>

class NodeID;
using NodeIDPtr = boost::shared_ptr<const NodeID>;

class EditState {
public:
    struct EditingInLibrary {
        NodeIDPtr node;
        NodeIDPtr saveLocation;

        // Both ids present (a missing one is logged); whether the nodes
        // still exist is for the caller to find out.
        bool valid() const;

        // For boost::archive::text_iarchive and text_oarchive.
        template <class Archive>
        void serialize(Archive& archive, unsigned int version);
    };

    explicit EditState(boost::filesystem::path path);

    // A missing file leaves the record as it is.
    void load();
    void save();
    // Records that there is nothing to resume, creating the folder if needed.
    void clear();

    boost::optional<EditingInLibrary> getEditingInLibrary() const { return editingInLibrary_; }

private:
    const boost::filesystem::path path_;
    boost::optional<EditingInLibrary> editingInLibrary_;
};

using EditStatePtr = boost::shared_ptr<EditState>;
