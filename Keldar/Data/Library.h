#pragma once
// Library: the JSON-backed record of one server library, as the browse
// responses and the library-management exchanges carry it. The library's
// JSON object is its only state; every accessor reads or writes a key of it
// under the record's lock, so one record may be shared between threads.

#include "Keldar/JSON/JsonBackedModelObject.h"
#include "Keldar/JSON/JsonValue.h"
#include "Ostrum/HashCode.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>

class Library : public JsonBackedModelObject, public HasHashCode {
public:
    // A record over a copy of the object.
    explicit Library(JsonObject object);
    ~Library() override;

    // The library's id, key "id"; 0 when absent.
    std::int64_t getId() const;
};

using LibraryPtr = boost::shared_ptr<Library>;
