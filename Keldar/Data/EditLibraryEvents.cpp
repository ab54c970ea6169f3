/*
 * Builds the library-editing events by moving the shared pointer and any text into const fields,
 * and keys an event by its library's hash code, falling back to the base Event's answer when the
 * library pointer is null.
 */
#include "Keldar/Data/EditLibraryEvents.h"

#include <utility>

namespace EditLibraryEvents {

EditLibraryEvent::EditLibraryEvent(LibraryPtr library) : library_(std::move(library)) {}

boost::optional<std::uint64_t> EditLibraryEvent::getObjectHash() const
{
    if (!library_) {
        return Event::getObjectHash();
    }
    return library_->getHashCode();
}

EditLibraryEventWithMessage::EditLibraryEventWithMessage(LibraryPtr library, std::string message)
    : EditLibraryEvent(std::move(library))
    , message_(std::move(message))
{
}

SaveLibrarySuccess::SaveLibrarySuccess(LibraryPtr library, std::int64_t libraryId)
    : EditLibraryEvent(std::move(library))
    , libraryId_(libraryId)
{
}

} // namespace EditLibraryEvents
