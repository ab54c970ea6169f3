#pragma once
// The events of library editing, raised on the shared bus once the server
// has taken a change. Each is about its library: its object hash is the
// library's hash code (none without a library). Immutable once made; any
// thread may read them.

#include "Keldar/Data/Library.h"
#include "Ostrum/Event.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>

namespace EditLibraryEvents {

class EditLibraryEvent : public Event {
public:
    explicit EditLibraryEvent(LibraryPtr library);
    LibraryPtr getLibrary() const { return library_; }
    boost::optional<std::uint64_t> getObjectHash() const override;

private:
    const LibraryPtr library_;
};

// The library was deleted on the server.
class DeleteLibrarySuccess : public EditLibraryEvent {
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

} // namespace EditLibraryEvents
