#pragma once
// The events of library editing, raised on the shared bus for the worker
// pool when an edit of a library has an outcome. Each is about its library:
// its object hash is the library's hash code (none without a library), so a
// subscriber may listen to one library's events. Immutable once made; any
// thread may read them. The library is shared with the editor: a listener
// that keeps it sees later edits of the record.

#include "Keldar/Data/Library.h"
#include "Ostrum/Event.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>

namespace EditLibraryEvents {

class EditLibraryEvent : public Event {
public:
    explicit EditLibraryEvent(LibraryPtr library);
    LibraryPtr getLibrary() const { return library_; }
    boost::optional<std::uint64_t> getObjectHash() const override;

private:
    const LibraryPtr library_;
};

class EditLibraryEventWithMessage : public EditLibraryEvent {
public:
    EditLibraryEventWithMessage(LibraryPtr library, std::string message);
    std::string getMessage() const { return message_; }

private:
    const std::string message_;
};

// A node was added to the library.
class AddNodeToLibrarySuccess : public EditLibraryEvent {
public:
    using EditLibraryEvent::EditLibraryEvent;
};

class AddNodeToLibraryFailure : public EditLibraryEventWithMessage {
public:
    using EditLibraryEventWithMessage::EditLibraryEventWithMessage;
};

// A member was added or removed, or a library node's children changed.
class LibraryContentsUpdated : public EditLibraryEvent {
public:
    using EditLibraryEvent::EditLibraryEvent;
};

// A node-size request of the edit ended, answered or not.
class NodeSizeChanged : public EditLibraryEvent {
public:
    using EditLibraryEvent::EditLibraryEvent;
};

// The library was saved on the server, under that id.
class SaveLibrarySuccess : public EditLibraryEvent {
public:
    SaveLibrarySuccess(LibraryPtr library, std::int64_t libraryId);
    std::int64_t getLibraryId() const { return libraryId_; }

private:
    const std::int64_t libraryId_;
};

class SaveLibraryFailure : public EditLibraryEventWithMessage {
public:
    using EditLibraryEventWithMessage::EditLibraryEventWithMessage;
};

// The library was deleted on the server.
class DeleteLibrarySuccess : public EditLibraryEvent {
public:
    using EditLibraryEvent::EditLibraryEvent;
};

class DeleteLibraryFailure : public EditLibraryEventWithMessage {
public:
    using EditLibraryEventWithMessage::EditLibraryEventWithMessage;
};

using EditLibraryEventPtr = boost::shared_ptr<EditLibraryEvent>;
using EditLibraryEventWithMessagePtr = boost::shared_ptr<EditLibraryEventWithMessage>;
using AddNodeToLibrarySuccessPtr = boost::shared_ptr<AddNodeToLibrarySuccess>;
using AddNodeToLibraryFailurePtr = boost::shared_ptr<AddNodeToLibraryFailure>;
using LibraryContentsUpdatedPtr = boost::shared_ptr<LibraryContentsUpdated>;
using NodeSizeChangedPtr = boost::shared_ptr<NodeSizeChanged>;
using SaveLibrarySuccessPtr = boost::shared_ptr<SaveLibrarySuccess>;
using SaveLibraryFailurePtr = boost::shared_ptr<SaveLibraryFailure>;
using DeleteLibrarySuccessPtr = boost::shared_ptr<DeleteLibrarySuccess>;
using DeleteLibraryFailurePtr = boost::shared_ptr<DeleteLibraryFailure>;

} // namespace EditLibraryEvents
