#pragma once
// FormMetadata: the metadata of one form instance, a JSON-backed record
// (identity, title, state, library, people, links, flags). Every read and
// write of the object holds the record's recursive lock, so a record may be
// shared between threads; a sequence of calls is not atomic.
//
// The record writes every value as a JSON string; the readers of
// "formLibraryId" and "submitted" also accept numbers. No reader throws on a
// missing or mistyped key.
//
// The node made by getNode (or given to make) is set once, under the
// record's lock, and never replaced: later changes of the record do not
// reach it.

#include "Keldar/Data/Node.h"
#include "Keldar/JSON/JsonBackedModelObject.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>

class FormMetadata : public JsonBackedModelObject {
public:
    static const std::string FORM_LIBRARY_ID; // "formLibraryId"
    static const std::string READ_ONLY;       // "readOnly"
    static const std::string SUBMITTED;       // "submitted"
    static const std::string _TRUE;           // "true"

    // An empty object, no node.
    FormMetadata();
    // Shares the wrapper's object (and its lock); no node.
    explicit FormMetadata(const boost::shared_ptr<JsonWrapper>& wrapper);
    ~FormMetadata() override;

    static boost::shared_ptr<FormMetadata> make(const boost::shared_ptr<JsonWrapper>& wrapper);
    // From the node's server metadata text (an empty object when that is
    // empty or does not parse); the record keeps the node.
    static boost::shared_ptr<FormMetadata> make(const NodePtr& node);

// The eleven text keys; each has get, has, remove and set named after it.
#define KELDAR_FORM_METADATA_TEXT_KEYS(X)                                                          \
    X(title)                                                                                       \
    X(uuid)                                                                                        \
    X(filename)                                                                                    \
    X(state)                                                                                       \
    X(substate)                                                                                    \
    X(assignee)                                                                                    \
    X(creator)                                                                                     \
    X(description)                                                                                 \
    X(parent)                                                                                      \
    X(sortKeyAscending)                                                                            \
    X(sortKeyDescending)

#define KELDAR_FORM_METADATA_TEXT_KEY(key)                                                         \
    std::string get##key() const;                                                                  \
    bool has##key() const;                                                                         \
    bool remove##key();                                                                            \
    void set##key(const std::string& value);

    KELDAR_FORM_METADATA_TEXT_KEYS(KELDAR_FORM_METADATA_TEXT_KEY)

#undef KELDAR_FORM_METADATA_TEXT_KEY

    // The leading decimal integer of "id" (white space first is skipped);
    // 0 when missing, empty or not starting with a number.
    std::int64_t getid() const;
    bool hasid() const;
    bool removeid();
    // Stores the decimal text.
    void setid(std::int64_t id);

    // -1 when absent, null, an empty text, or not a string or number; a
    // text is read as "id" is, an integer as it is, a real truncated.
    std::int64_t getformLibraryId() const;
    void setformLibraryId(std::int64_t id);
    // True for the text "true" in any letter case only.
    bool getReadOnly() const;
    // Milliseconds since 1970: an integer as it is, else an ISO-8601 text;
    // 0 when neither.
    std::int64_t getSubmitted() const;

    // A new FormInstance identity of getid(), on every call.
    NodeIDPtr getNodeID() const;
    // The record's node; the first call on a record without one builds a
    // file node titled with the title (or the draft stamp), with the state
    // and the current time as its added time. Concurrent first calls get
    // one node.
    NodePtr getNode();

    // Replaces the whole content with the text's object (keys missing from
    // it are gone; a shared object stops being shared). A text that is no
    // JSON object is logged by the JSON layer and changes nothing. A text
    // whose "id" differs from the record's present, non-empty "id" is
    // refused whole with an ERROR on "FormsSource": the id chooses the files
    // that later saves write. The node stays as it is.
    void updateFromJsonString(const std::string& text);

private:
    NodePtr node_; // under the record's lock
};

using FormMetadataPtr = boost::shared_ptr<FormMetadata>;
